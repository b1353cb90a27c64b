#pragma once

#include "core/KeyEventSource.h"
#include "core/Observation.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace wendle {

enum class HotkeyPermission {
    granted,
    denied,
    unknown
};

// Reports each hold of the fn (Globe) key, or of the key that the "holdKey" setting names (a
// change of it is followed at once), whichever application has the focus: a press calls
// onHoldStarted, the matching release calls onHoldEnded with the hold's length in seconds. The
// key's state comes from a KeyEventSource; every change of it is handled in a main-thread step
// of its own after the source has returned. Main thread only.
class HotkeyMonitor final : public QObject {
    Q_OBJECT

public:
    explicit HotkeyMonitor(std::unique_ptr<KeyEventSource> source, QObject *parent = nullptr);
    ~HotkeyMonitor() override;

    // Starts reading the keyboards; a second start after a successful one does nothing. When
    // no keyboard can be read, `permission` becomes denied and the monitor starts again by
    // itself once a keyboard appears or becomes readable (a grant given during the first run).
    // Keyboards that can be read but do not report the hold key are no denial: that is said
    // once in the log.
    void start();

    HotkeyPermission permission() const { return permission_.get(); }
    bool isHolding() const { return isHolding_.get(); }
    std::optional<QDateTime> holdStartedAt() const { return holdStartedAt_.get(); }
    std::optional<double> lastHoldDuration() const { return lastHoldDuration_.get(); }
    qint64 pressCount() const { return pressCount_.get(); }
    qint64 releaseCount() const { return releaseCount_.get(); }
    // How often events were lost (the kernel dropped a keyboard's events).
    qint64 tapDisabledCount() const { return tapDisabledCount_.get(); }
    bool isStarted() const { return started_.get(); }

    void setOnHoldStarted(std::function<void()> handler) { onHoldStarted_.set(std::move(handler)); }
    // An empty handler is replaced by one that does nothing.
    void setOnHoldEnded(std::function<void(double)> handler);

private:
    void applyHoldKey();
    void refreshPermission();
    void reportMissingHoldKey();
    void handleFlagsChanged(bool fnDown);
    void handleTapDisabled();

    std::unique_ptr<KeyEventSource> source_;
    Observable<HotkeyPermission> permission_{HotkeyPermission::unknown};
    Observable<bool> isHolding_{false};
    Observable<std::optional<QDateTime>> holdStartedAt_;
    Observable<std::optional<double>> lastHoldDuration_;
    Observable<qint64> pressCount_{0};
    Observable<qint64> releaseCount_{0};
    Observable<qint64> tapDisabledCount_{0};
    Observable<std::function<void()>, NotifyPolicy::everyWrite> onHoldStarted_;
    Observable<std::function<void(double)>, NotifyPolicy::everyWrite> onHoldEnded_{[](double) {}};
    Observable<bool> started_{false};
    bool reportedMissingHoldKey_ = false;
    QString warnedHoldKey_;
};

} // namespace wendle
