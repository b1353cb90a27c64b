#pragma once

#include "core/SystemGrants.h"

#include <QCoroTask>
#include <QDBusConnection>

#include <memory>

namespace wendle {

class KeyEventSource;

// The grants on a Linux desktop. The microphone is granted while the sound server offers a
// capture source (and says what is missing otherwise), Input Monitoring when a keyboard's event device can be
// opened, and Accessibility when the session's accessibility bus is enabled. Only the last can be given from
// here: a request for it switches accessibility on, the others can only look again.
class DesktopSystemGrants final : public SystemGrants {
public:
    // keyboards: the hold key's source, asked only whether any keyboard can be read.
    // sessionBus: where the accessibility bus's launcher answers.
    explicit DesktopSystemGrants(std::unique_ptr<KeyEventSource> keyboards,
                                 QDBusConnection sessionBus = QDBusConnection::sessionBus());
    ~DesktopSystemGrants() override;

    MicrophonePermission::Status microphone() override;
    QString microphoneMissing() override;
    QCoro::Task<void> requestMicrophone() override;
    bool inputMonitoring() override;
    void requestInputMonitoring() override;
    QCoro::Task<std::optional<bool>> accessibility(CancellationToken token) override;
    void requestAccessibility() override;

private:
    std::unique_ptr<KeyEventSource> keyboards_;
    QDBusConnection sessionBus_;
};

} // namespace wendle
