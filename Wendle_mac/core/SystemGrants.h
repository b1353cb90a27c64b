#pragma once

#include "MicrophonePermission.h"
#include "Shared.h"
#include "Task.h"

#include <QCoroTask>

#include <optional>

namespace wendle {

// The three grants the program needs, as the onboarding reads and requests them. A check
// never shows a prompt and never changes a grant. Main thread only.
class SystemGrants {
public:
    virtual ~SystemGrants() = default;

    virtual MicrophonePermission::Status microphone() = 0;
    // What is missing for a recording while the microphone is not granted and cannot be asked
    // for (MicrophonePermission::missing); empty otherwise.
    virtual QString microphoneMissing() { return {}; }
    // Asks for the microphone while its status is undetermined; resumes once answered.
    virtual QCoro::Task<void> requestMicrophone() = 0;
    // Input Monitoring: the keyboards can be read, whichever keys they report.
    virtual bool inputMonitoring() = 0;
    virtual void requestInputMonitoring() = 0;
    // Whether accessibility is on; nothing when the desktop gave no answer in time. Awaited:
    // the desktop may be slow to answer, and the main thread goes on meanwhile. A cancelled
    // token ends the wait at once, with CancellationError.
    virtual QCoro::Task<std::optional<bool>> accessibility(CancellationToken token) = 0;
    virtual void requestAccessibility() = 0;

    // Shared<SystemGrants>: the desktop's grants in the program.
    static SystemGrants &shared() { return Shared<SystemGrants>::get(); }
};

} // namespace wendle
