#pragma once

#include "core/TrayPresence.h"

#include <QByteArray>
#include <QDBusConnection>

#include <cstdint>
#include <memory>

class QDBusServiceWatcher;
class QSocketNotifier;
struct xcb_connection_t;

namespace wendle {

// The desktop's trays as they come and go: a StatusNotifier watcher on the session bus with a
// host registered (KDE's panel, GNOME Shell's AppIndicator extension, wlroots bars...), and the
// owner of the display's _NET_SYSTEM_TRAY_Sn selection (an XEmbed tray). The first answers are
// read when it is made, so a launch knows at once what the desktop shows; later changes are
// followed without blocking: the watcher's name on the bus and its host signals, and the
// selection's MANAGER announcements and its owner's end, read on an X connection of our own.
class DesktopTrayPresence final : public TrayPresence {
    Q_OBJECT

public:
    // bus: where panels put their watcher. display: the X display an XEmbed tray would sit on
    // (empty: $DISPLAY); where none can be reached, no XEmbed tray is ever there.
    explicit DesktopTrayPresence(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 const QByteArray &display = {});
    ~DesktopTrayPresence() override;

    bool statusNotifierHost() const override { return watcherOwned_ && hostRegistered_; }
    bool xembedTray() const override { return trayOwner_ != 0; }

private Q_SLOTS:
    void hostRegistered();
    void hostUnregistered();

private:
    void watcherOwnerChanged(const QString &newOwner);
    void askWhetherAHostIsRegistered();
    void connectX(const QByteArray &display);
    void findTrayOwner();
    void readXEvents();
    void update(bool watcherOwned, bool hostRegistered, std::uint32_t trayOwner);

    QDBusConnection bus_;
    QDBusServiceWatcher *watcher_ = nullptr;
    bool watcherOwned_ = false;
    bool hostRegistered_ = false;
    // Counts the questions to the watcher: only the answer to the latest one counts.
    quint64 hostQuestion_ = 0;

    xcb_connection_t *x_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t selection_ = 0;
    std::uint32_t manager_ = 0;
    std::uint32_t trayOwner_ = 0;
    std::unique_ptr<QSocketNotifier> xEvents_;
};

} // namespace wendle
