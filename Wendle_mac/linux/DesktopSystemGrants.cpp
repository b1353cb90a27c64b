#include "DesktopSystemGrants.h"

#include "core/KeyEventSource.h"
#include "linux/AccessibilitySwitch.h"

namespace wendle {

DesktopSystemGrants::DesktopSystemGrants(std::unique_ptr<KeyEventSource> keyboards,
                                         QDBusConnection sessionBus)
    : keyboards_(std::move(keyboards))
    , sessionBus_(std::move(sessionBus))
{}

DesktopSystemGrants::~DesktopSystemGrants() = default;

MicrophonePermission::Status DesktopSystemGrants::microphone()
{
    return MicrophonePermission::shared().status();
}

QString DesktopSystemGrants::microphoneMissing()
{
    return MicrophonePermission::shared().missing();
}

QCoro::Task<void> DesktopSystemGrants::requestMicrophone()
{
    // Named (GCC 12, see Task.h).
    auto asking = MicrophonePermission::shared().request();
    (void)co_await std::move(asking);
}

bool DesktopSystemGrants::inputMonitoring()
{
    return keyboards_->checkAccess() == KeyEventSource::Access::granted;
}

void DesktopSystemGrants::requestInputMonitoring()
{
    // Nothing can raise a prompt for device access: the user joins the input group or adds a
    // udev rule, as the permissions step explains, and the next check sees it.
}

QCoro::Task<std::optional<bool>> DesktopSystemGrants::accessibility(CancellationToken token)
{
    // Named (GCC 12, see Task.h).
    auto asking = AccessibilitySwitch::askState(sessionBus_, std::move(token));
    const AccessibilitySwitch::State state = co_await std::move(asking);
    if (state == AccessibilitySwitch::State::noAnswer)
        co_return std::nullopt;
    co_return state == AccessibilitySwitch::State::enabled;
}

void DesktopSystemGrants::requestAccessibility()
{
    AccessibilitySwitch::enable(sessionBus_);
}

} // namespace wendle
