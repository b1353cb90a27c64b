#pragma once

#include "Shared.h"

#include <QCoroTask>
#include <QString>

namespace wendle {

// Whether the program may record the microphone.
class MicrophonePermission {
public:
    enum class Status {
        undetermined,
        granted,
        denied
    };

    virtual ~MicrophonePermission() = default;

    virtual Status status() const = 0;
    // Asks the user while the status is undetermined; resumes with the answer.
    virtual QCoro::Task<bool> request() = 0;
    // What is missing for a recording, in a sentence for the user, where the platform has no
    // grant of its own to ask for (no sound server, no capture source); empty when nothing is
    // known to be missing.
    virtual QString missing() const { return {}; }

    // Shared<MicrophonePermission>: the sound server's in the program.
    static MicrophonePermission &shared() { return Shared<MicrophonePermission>::get(); }
};

} // namespace wendle
