/*
 * Follows two kinds of tray: a StatusNotifier watcher on the bus that has a host registered, and
 * the X owner of the screen's system tray selection. The constructor asks the watcher once,
 * blocking briefly, then follows its owner changes and host signals, asking again asynchronously,
 * with a counter that drops stale answers. An X connection of its own watches the root window for
 * MANAGER announcements and the owner's window for its destruction, read through a socket
 * notifier. Every change of state goes through update, which logs and emits changed only when
 * either public answer flips.
 */
#include "DesktopTrayPresence.h"

#include "XcbSupport.h"
#include "core/Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <optional>

#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace wendle {

using xcb::Reply;

namespace {

const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString watcherPath = u"/StatusNotifierWatcher"_s;
// A watcher is a panel's process: one that hangs at login must not hold the launch up for long.
constexpr int firstAnswerTimeoutMs = 1000;
// Later questions are asynchronous, so a longer wait holds nothing up.
constexpr int answerTimeoutMs = 5000;

// Builds a Properties.Get for the watcher's IsStatusNotifierHostRegistered property.
QDBusMessage askHostRegistered()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    ask << watcherService << u"IsStatusNotifierHostRegistered"_s;
    return ask;
}

// The property's value, or nothing when the watcher did not answer with one.
std::optional<bool> hostRegisteredIn(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The value comes wrapped in a D-Bus variant, unwrapped before toBool.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

std::uint32_t atomNamed(xcb_connection_t *connection, const QByteArray &name)
{
    // Passes 0 for only_if_exists, so a missing atom is created; a failed reply gives
    // XCB_ATOM_NONE.
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr));
    return atom ? atom->atom : std::uint32_t(XCB_ATOM_NONE);
}

} // namespace

DesktopTrayPresence::DesktopTrayPresence(QDBusConnection bus, const QByteArray &display)
    : bus_(std::move(bus))
{
    // Without a usable bus the StatusNotifier side stays false, while the X side is still set up
    // below.
    if (bus_.isConnected() && bus_.interface() != nullptr) {
        watcher_ =
            new QDBusServiceWatcher(watcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) {
                    watcherOwnerChanged(newOwner);
                });
        // KDE's watcher says when a host comes and goes; a watcher up before its panel (kded
        // before plasmashell at login) has none at first.
        bus_.connect(watcherService, watcherPath, watcherService, u"StatusNotifierHostRegistered"_s, this,
                     SLOT(hostRegistered()));
        bus_.connect(watcherService, watcherPath, watcherService, u"StatusNotifierHostUnregistered"_s, this,
                     SLOT(hostUnregistered()));
        if (bus_.interface()->isServiceRegistered(watcherService)) {
            watcherOwned_ = true;
            // Blocking so the state is known when the constructor returns; when no value comes
            // back, an asynchronous question follows.
            const QDBusMessage reply = bus_.call(askHostRegistered(), QDBus::Block, firstAnswerTimeoutMs);
            if (const std::optional<bool> registered = hostRegisteredIn(reply))
                hostRegistered_ = *registered;
            else
                askWhetherAHostIsRegistered();
        }
    }
    connectX(display);
}

DesktopTrayPresence::~DesktopTrayPresence()
{
    // The notifier goes before the connection, since it watches the connection's socket.
    xEvents_.reset();
    if (x_ != nullptr)
        xcb_disconnect(x_);
}

void DesktopTrayPresence::watcherOwnerChanged(const QString &newOwner)
{
    // An empty owner means the watcher left: bumping hostQuestion_ makes any answer still in
    // flight stale, and both flags drop.
    if (newOwner.isEmpty()) {
        ++hostQuestion_;
        update(false, false, trayOwner_);
        return;
    }
    // A watcher that came, or one that took another's place: it says itself whether a host is
    // registered with it.
    update(true, hostRegistered_, trayOwner_);
    askWhetherAHostIsRegistered();
}

void DesktopTrayPresence::askWhetherAHostIsRegistered()
{
    // The callback keeps this number; an answer to an older question, or one arriving after the
    // watcher left, is ignored, and an answer without a value counts as no host after a warning.
    const quint64 question = ++hostQuestion_;
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(askHostRegistered(), answerTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                if (question != hostQuestion_ || !watcherOwned_)
                    return;
                const std::optional<bool> registered = hostRegisteredIn(call->reply());
                if (!registered)
                    qCWarning(lcPlatform).noquote()
                        << "tray: the StatusNotifier watcher did not say whether a panel is there:"
                        << call->reply().errorMessage();
                update(true, registered.value_or(false), trayOwner_);
            });
}

void DesktopTrayPresence::hostRegistered()
{
    // The signal is itself the answer, so questions still pending are made stale.
    ++hostQuestion_;
    update(true, true, trayOwner_);
}

void DesktopTrayPresence::hostUnregistered()
{
    // Another host may still be there.
    askWhetherAHostIsRegistered();
}

void DesktopTrayPresence::connectX(const QByteArray &display)
{
    int screen = 0;
    // An empty display passes null so xcb uses $DISPLAY, and screen receives the default screen's
    // number; a connection in error must still be disconnected.
    x_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    if (xcb_connection_has_error(x_) != 0) {
        xcb_disconnect(x_);
        x_ = nullptr;
        return;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(x_));
    // Steps to that screen's root, stopping at the last one if screen is out of range.
    for (int i = 0; i < screen && roots.rem > 1; ++i)
        xcb_screen_next(&roots);
    root_ = roots.data->root;
    // E.g. screen 0 gives "_NET_SYSTEM_TRAY_S0".
    selection_ = atomNamed(x_, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    manager_ = atomNamed(x_, "MANAGER");
    // A tray that takes the selection says so to the root window's structure listeners.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, &mask);
    // The root's mask is set before the owner is looked up, so an owner arriving in between still
    // announces itself.
    findTrayOwner();
    xEvents_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x_), QSocketNotifier::Read);
    connect(xEvents_.get(), &QSocketNotifier::activated, this, &DesktopTrayPresence::readXEvents);
    // What arrived while the owner was asked for.
    readXEvents();
}

void DesktopTrayPresence::findTrayOwner()
{
    // An owner that ends between the question and the watch on it is asked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(x_, xcb_get_selection_owner(x_, selection_), nullptr));
        const std::uint32_t window = owner ? owner->owner : 0;
        if (window == 0)
            break;
        // Its end comes as a DestroyNotify.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Selecting events on a window that is already gone fails; the owner is then asked for
        // again, at most three times, after which no tray counts.
        Reply<xcb_generic_error_t> error(xcb_request_check(
            x_, xcb_change_window_attributes_checked(x_, window, XCB_CW_EVENT_MASK, &mask)));
        if (!error) {
            update(watcherOwned_, hostRegistered_, window);
            return;
        }
    }
    update(watcherOwned_, hostRegistered_, 0);
}

void DesktopTrayPresence::readXEvents()
{
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(x_)}) {
        // The top bit marks an event another client sent, which is how MANAGER announcements
        // arrive, so it is masked off before matching.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event.get());
            // data32[1] names the selection announced; only this screen's tray selection counts.
            if (message->type == manager_ && message->format == 32 && message->data.data32[1] == selection_)
                findTrayOwner();
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // Only the current owner's end matters; other windows' destruction is ignored.
            if (reinterpret_cast<const xcb_destroy_notify_event_t *>(event.get())->window == trayOwner_)
                findTrayOwner();
            break;
        default:
            break;
        }
    }
    // The display went away: nothing more will come from it.
    if (xcb_connection_has_error(x_) != 0) {
        // Dropping the notifier stops wakeups on a dead socket; x_ itself is freed only in the
        // destructor.
        xEvents_.reset();
        update(watcherOwned_, hostRegistered_, 0);
    }
}

void DesktopTrayPresence::update(bool watcherOwned, bool hostRegistered, std::uint32_t trayOwner)
{
    // Both answers are read before the fields change, so only real transitions log and emit.
    const bool statusNotifierBefore = statusNotifierHost();
    const bool xembedBefore = xembedTray();
    watcherOwned_ = watcherOwned;
    hostRegistered_ = hostRegistered;
    trayOwner_ = trayOwner;
    if (statusNotifierHost() != statusNotifierBefore)
        qCInfo(lcPlatform) << "tray: a StatusNotifier panel"
                           << (statusNotifierHost() ? "is there" : "went away");
    if (xembedTray() != xembedBefore)
        qCInfo(lcPlatform) << "tray: an XEmbed tray" << (xembedTray() ? "is there" : "went away");
    if (statusNotifierHost() != statusNotifierBefore || xembedTray() != xembedBefore)
        Q_EMIT changed();
}

} // namespace wendle
