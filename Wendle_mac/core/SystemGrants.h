#pragma once

#include "MicrophonePermission.h"
#include "Shared.h"

#include <QCoroTask>

namespace wendle {

// The three grants the program needs, as the onboarding reads and requests them. A check
// never shows a prompt and never changes a grant. Main thread only.
class SystemGrants {
public:
    virtual ~SystemGrants() = default;

    virtual MicrophonePermission::Status microphone() = 0;
    // Asks for the microphone while its status is undetermined; resumes once answered.
    virtual QCoro::Task<void> requestMicrophone() = 0;
    // Input Monitoring: the keyboards can be read, whichever keys they report.
    virtual bool inputMonitoring() = 0;
    virtual void requestInputMonitoring() = 0;
    virtual bool accessibility() = 0;
    virtual void requestAccessibility() = 0;

    // Shared<SystemGrants>: the desktop's grants in the program.
    static SystemGrants &shared() { return Shared<SystemGrants>::get(); }
};

} // namespace wendle
