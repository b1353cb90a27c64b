#include "HotkeyMonitor.h"

#include "AppSettings.h"
#include "Settings.h"

#include "core/Clock.h"
#include "core/Logging.h"

#include <utility>

namespace wendle {

HotkeyMonitor::HotkeyMonitor(std::unique_ptr<KeyEventSource> source, QObject *parent)
    : QObject(parent)
    , source_(std::move(source))
{
    // Queued: each change is handled in a main-thread step of its own, after the source has
    // finished reading, in the order the changes arrived.
    connect(source_.get(), &KeyEventSource::holdKeyChanged, this, &HotkeyMonitor::handleFlagsChanged,
            Qt::QueuedConnection);
    connect(source_.get(), &KeyEventSource::eventsLost, this, &HotkeyMonitor::handleTapDisabled,
            Qt::QueuedConnection);
    // Without a readable keyboard at launch no hold would ever be seen until a restart; a
    // keyboard plugged in, or access granted while the program runs, starts it after all.
    connect(
        source_.get(), &KeyEventSource::devicesChanged, this,
        [this] {
            if (!started_.peek())
                start();
            else
                reportMissingHoldKey();
        },
        Qt::QueuedConnection);
    // The settings file is read again when it is edited: a new hold key is held at once.
    Settings::holdKey.onChange(UserDefaults::standard(), this, [this] {
        applyHoldKey();
        reportedMissingHoldKey_ = false;
        if (started_.peek())
            reportMissingHoldKey();
    });
}

HotkeyMonitor::~HotkeyMonitor()
{
    // The source goes first, so no change of it reaches a half-destroyed monitor.
    source_.reset();
}

void HotkeyMonitor::setOnHoldEnded(std::function<void(double)> handler)
{
    if (!handler)
        handler = [](double) {};
    onHoldEnded_.set(std::move(handler));
}

void HotkeyMonitor::refreshPermission()
{
    switch (source_->checkAccess()) {
    case KeyEventSource::Access::granted:
        permission_.set(HotkeyPermission::granted);
        break;
    case KeyEventSource::Access::denied:
        permission_.set(HotkeyPermission::denied);
        break;
    case KeyEventSource::Access::unknown:
        permission_.set(HotkeyPermission::unknown);
        break;
    }
}

void HotkeyMonitor::applyHoldKey()
{
    const QString name = AppSettings::holdKey();
    // Said once per name: a start is tried again whenever an input device changes.
    if (!source_->setHoldKey(name) && std::exchange(warnedHoldKey_, name) != name)
        qCWarning(lcSettings).noquote()
            << "holdKey" << name << "names no key; holding" << source_->holdKeyName() << "instead";
}

void HotkeyMonitor::start()
{
    if (started_.peek())
        return;
    applyHoldKey();
    refreshPermission();
    if (!source_->open()) {
        permission_.set(HotkeyPermission::denied);
        return;
    }
    started_.set(true);
    permission_.set(HotkeyPermission::granted);
    reportMissingHoldKey();
}

void HotkeyMonitor::reportMissingHoldKey()
{
    if (reportedMissingHoldKey_ || source_->readsHoldKey())
        return;
    reportedMissingHoldKey_ = true;
    // Many laptops handle fn in their firmware and never pass it on: the keyboards can be read,
    // they just never report the key, so no hold can be seen.
    qCWarning(lcPlatform).noquote() << "hold key:" << source_->holdKeyName()
                                    << "is reported by no keyboard that can be read, so no hold will be seen;"
                                       " name a key the keyboard has under \"holdKey\" in the settings file"
                                       " (README, \"The fn (Globe) key\")";
}

void HotkeyMonitor::handleTapDisabled()
{
    tapDisabledCount_.set(tapDisabledCount_.peek() + 1);
}

void HotkeyMonitor::handleFlagsChanged(bool fnDown)
{
    const bool holding = isHolding_.peek();
    if (fnDown && !holding) {
        isHolding_.set(true);
        holdStartedAt_.set(Clock::shared().now());
        pressCount_.set(pressCount_.peek() + 1);
        // Copies: a handler may replace itself.
        if (const auto handler = onHoldStarted_.peek())
            handler();
    } else if (!fnDown && holding) {
        const auto &startedAt = holdStartedAt_.peek();
        const double duration = startedAt ? double(startedAt->msecsTo(Clock::shared().now())) / 1000.0 : 0.0;
        isHolding_.set(false);
        lastHoldDuration_.set(duration);
        releaseCount_.set(releaseCount_.peek() + 1);
        const auto handler = onHoldEnded_.peek();
        handler(duration);
    }
}

} // namespace wendle
