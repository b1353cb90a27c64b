#pragma once

#include "platform/MicrophonePermission.h"
#include "platform/Shared.h"

#include <QCoroTask>

#include <memory>

namespace wendle {

class KeyEventSource;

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

// The grants on a Linux desktop. The microphone is granted when the sound server offers a
// capture source, Input Monitoring when a keyboard's event device can be opened, and
// Accessibility when the session's accessibility bus is enabled. Only the last can be given
// from here: a request for it switches accessibility on, the others can only look again.
class DesktopSystemGrants final : public SystemGrants {
public:
    // keyboards: the hold key's source, asked only whether any keyboard can be read.
    explicit DesktopSystemGrants(std::unique_ptr<KeyEventSource> keyboards);
    ~DesktopSystemGrants() override;

    MicrophonePermission::Status microphone() override;
    QCoro::Task<void> requestMicrophone() override;
    bool inputMonitoring() override;
    void requestInputMonitoring() override;
    bool accessibility() override;
    void requestAccessibility() override;

private:
    std::unique_ptr<KeyEventSource> keyboards_;
};

} // namespace wendle
