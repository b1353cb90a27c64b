#include "DesktopSystemGrants.h"

#include "core/KeyEventSource.h"
#include "linux/AccessibilitySwitch.h"

namespace wendle {

DesktopSystemGrants::DesktopSystemGrants(std::unique_ptr<KeyEventSource> keyboards)
    : keyboards_(std::move(keyboards))
{}

DesktopSystemGrants::~DesktopSystemGrants() = default;

MicrophonePermission::Status DesktopSystemGrants::microphone()
{
    return MicrophonePermission::shared().status();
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

bool DesktopSystemGrants::accessibility()
{
    return AccessibilitySwitch::isEnabled();
}

void DesktopSystemGrants::requestAccessibility()
{
    AccessibilitySwitch::enable();
}

} // namespace wendle
