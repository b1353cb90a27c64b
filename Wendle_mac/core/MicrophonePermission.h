#pragma once

#include "Shared.h"

#include <QCoroTask>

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

    // Shared<MicrophonePermission>: the sound server's in the program.
    static MicrophonePermission &shared() { return Shared<MicrophonePermission>::get(); }
};

} // namespace wendle
