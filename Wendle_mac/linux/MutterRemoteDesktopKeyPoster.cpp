#include "MutterRemoteDesktopKeyPoster.h"

#include "core/Logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <vector>

namespace wendle {

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

// X keysyms, which mutter maps to keys of the current layout.
constexpr quint32 kControlL = 0xffe3;
constexpr quint32 kShiftL = 0xffe1;
constexpr quint32 kLowerV = 0x0076;

// Bounded: a compositor that does not answer must not hold the delivery for the bus's default
// 25 seconds.
constexpr int kCallTimeoutMs = 2000;

QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                  const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

} // namespace

std::unique_ptr<MutterRemoteDesktopKeyPoster> MutterRemoteDesktopKeyPoster::connect()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(kService))
        return nullptr;
    return std::unique_ptr<MutterRemoteDesktopKeyPoster>(new MutterRemoteDesktopKeyPoster);
}

MutterRemoteDesktopKeyPoster::~MutterRemoteDesktopKeyPoster()
{
    if (!session_.isEmpty())
        call(session_, kSessionInterface, QStringLiteral("Stop"));
}

bool MutterRemoteDesktopKeyPoster::startSession()
{
    const QDBusMessage created =
        call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService, QStringLiteral("CreateSession"));
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
        qCWarning(lcPlatform) << "key poster: mutter's remote desktop made no session:"
                              << created.errorMessage();
        return false;
    }
    const QString path = created.arguments().constFirst().value<QDBusObjectPath>().path();
    const QDBusMessage started = call(path, kSessionInterface, QStringLiteral("Start"));
    if (started.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPlatform) << "key poster: mutter's remote desktop session did not start:"
                              << started.errorMessage();
        return false;
    }
    session_ = path;
    return true;
}

bool MutterRemoteDesktopKeyPoster::notifyKeysym(quint32 keysym, bool pressed)
{
    const QDBusMessage reply = call(session_, kSessionInterface, QStringLiteral("NotifyKeyboardKeysym"),
                                    {QVariant::fromValue(keysym), pressed});
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    qCWarning(lcPlatform) << "key poster: mutter refused a key:" << reply.errorMessage();
    return false;
}

bool MutterRemoteDesktopKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64)
{
    // A session mutter ended (it restarted, say) is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (session_.isEmpty() && !startSession())
            return false;
        const std::vector<quint32> held = shortcut == PasteShortcut::terminal
            ? std::vector<quint32>{kControlL, kShiftL}
            : std::vector<quint32>{kControlL};
        bool sent = true;
        for (quint32 keysym : held)
            sent = sent && notifyKeysym(keysym, true);
        sent = sent && notifyKeysym(kLowerV, true) && notifyKeysym(kLowerV, false);
        // Whatever went wrong, nothing stays pressed that we pressed.
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            notifyKeysym(*it, false);
        if (sent)
            return true;
        session_.clear();
    }
    return false;
}

} // namespace wendle
