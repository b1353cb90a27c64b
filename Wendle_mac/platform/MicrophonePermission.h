#pragma once

#include <QCoroTask>

namespace wendle {

// Whether the program may record the microphone.
class MicrophonePermission {
public:
    enum class Status { undetermined, granted, denied };

    virtual ~MicrophonePermission() = default;

    virtual Status status() const = 0;
    // Asks the user while the status is undetermined; resumes with the answer.
    virtual QCoro::Task<bool> request() = 0;

    // The system's permission, unless a test put another in place with setShared (the caller
    // keeps ownership; nullptr restores the system's).
    static MicrophonePermission &shared();
    static void setShared(MicrophonePermission *permission);
};

} // namespace wendle
