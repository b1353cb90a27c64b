#include "MutterRemoteDesktop.h"

#include "core/Logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>

namespace wendle {

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

// Bounded: a compositor that does not answer must not hold the delivery for the bus's default
// 25 seconds.
constexpr int kCallTimeoutMs = 2000;

QDBusMessage callMutter(const QString &path, const QString &interface, const QString &method,
                        const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

} // namespace

std::shared_ptr<MutterRemoteDesktop> MutterRemoteDesktop::connect()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(kService))
        return nullptr;
    return std::shared_ptr<MutterRemoteDesktop>(new MutterRemoteDesktop);
}

MutterRemoteDesktop::~MutterRemoteDesktop()
{
    if (!session_.isEmpty())
        call(QStringLiteral("Stop"));
}

bool MutterRemoteDesktop::start()
{
    if (!session_.isEmpty())
        return true;
    const QDBusMessage created = callMutter(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService,
                                            QStringLiteral("CreateSession"));
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
        qCWarning(lcPlatform) << "remote desktop: mutter made no session:" << created.errorMessage();
        return false;
    }
    const QString path = created.arguments().constFirst().value<QDBusObjectPath>().path();
    const QDBusMessage started = callMutter(path, kSessionInterface, QStringLiteral("Start"));
    if (started.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPlatform) << "remote desktop: mutter's session did not start:" << started.errorMessage();
        return false;
    }
    session_ = path;
    listen(true);
    Q_EMIT this->started();
    return true;
}

QDBusMessage MutterRemoteDesktop::call(const QString &method, const QVariantList &arguments)
{
    return callMutter(session_, kSessionInterface, method, arguments);
}

void MutterRemoteDesktop::drop()
{
    listen(false);
    session_.clear();
}

void MutterRemoteDesktop::listen(bool on)
{
    if (session_.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto each = [&](const char *name, const char *slot) {
        if (on)
            bus.connect(kService, session_, kSessionInterface, QString::fromLatin1(name), this, slot);
        else
            bus.disconnect(kService, session_, kSessionInterface, QString::fromLatin1(name), this, slot);
    };
    each("SelectionOwnerChanged", SLOT(onSelectionOwnerChanged(QVariantMap)));
    each("SelectionTransfer", SLOT(onSelectionTransfer(QString, uint)));
    each("Closed", SLOT(onClosed()));
}

void MutterRemoteDesktop::onSelectionOwnerChanged(const QVariantMap &options)
{
    Q_EMIT selectionOwnerChanged(options);
}

void MutterRemoteDesktop::onSelectionTransfer(const QString &mimeType, uint serial)
{
    Q_EMIT selectionTransfer(mimeType, serial);
}

void MutterRemoteDesktop::onClosed()
{
    qCInfo(lcPlatform) << "remote desktop: mutter ended our session";
    drop();
}

} // namespace wendle
