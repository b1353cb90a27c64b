#include "MutterRemoteDesktop.h"

#include "core/Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

namespace wendle {

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

bool answered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

std::shared_ptr<MutterRemoteDesktop> MutterRemoteDesktop::connect(QDBusConnection bus,
                                                                  std::chrono::milliseconds callTimeLimit)
{
    // The bus daemon answers this, not mutter.
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon || !daemon->isServiceRegistered(kService))
        return nullptr;
    return std::shared_ptr<MutterRemoteDesktop>(new MutterRemoteDesktop(std::move(bus), callTimeLimit));
}

MutterRemoteDesktop::MutterRemoteDesktop(QDBusConnection bus, std::chrono::milliseconds callTimeLimit)
    : bus_(std::move(bus))
    , callTimeLimit_(callTimeLimit)
{}

MutterRemoteDesktop::~MutterRemoteDesktop()
{
    if (session_.isEmpty())
        return;
    listen(false);
    // Sent without waiting for the answer: mutter ends the session whenever it handles it.
    QDBusMessage stop =
        QDBusMessage::createMethodCall(kService, session_, kSessionInterface, QStringLiteral("Stop"));
    bus_.send(stop);
}

void MutterRemoteDesktop::start()
{
    if (!session_.isEmpty() || starting_)
        return;
    starting_ = true;
    tasks_.spawn([this](CancellationToken token) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto opening = open(token);
            co_await std::move(opening);
        } catch (...) {
            // Ended because this goes: nothing here may be touched.
            if (token.isCancelled())
                co_return;
        }
        starting_ = false;
        Q_EMIT startEnded();
    });
}

QCoro::Task<bool> MutterRemoteDesktop::ready(CancellationToken token)
{
    // A session that is still enabling its clipboard is waited for as well: a call made now
    // would overtake those already waiting.
    if (!session_.isEmpty() && !starting_)
        co_return true;
    start();
    if (starting_) {
        // Every waiter goes on in the order it came, inside the signal: their calls keep that
        // order.
        // Named (GCC 12, see Task.h).
        auto waiting = waitForSignal(this, &MutterRemoteDesktop::startEnded, token);
        co_await std::move(waiting);
    }
    co_return !session_.isEmpty();
}

QCoro::Task<bool> MutterRemoteDesktop::open(CancellationToken token)
{
    // Named (GCC 12, see Task.h).
    auto creating = callMutter(kPath, kService, QStringLiteral("CreateSession"), {}, token);
    const QDBusMessage created = co_await std::move(creating);
    if (!answered(created) || created.arguments().isEmpty()) {
        qCWarning(lcPlatform) << "remote desktop: mutter made no session:" << created.errorMessage();
        co_return false;
    }
    const QString path = created.arguments().constFirst().value<QDBusObjectPath>().path();
    // Named (GCC 12, see Task.h).
    auto starting = callMutter(path, kSessionInterface, QStringLiteral("Start"), {}, token);
    const QDBusMessage started = co_await std::move(starting);
    if (!answered(started)) {
        qCWarning(lcPlatform) << "remote desktop: mutter's session did not start:" << started.errorMessage();
        co_return false;
    }
    // Listening before the clipboard is enabled: mutter announces the current owner at once.
    session_ = path;
    listen(true);
    // Named (GCC 12, see Task.h).
    auto enabling =
        callMutter(path, kSessionInterface, QStringLiteral("EnableClipboard"), {QVariantMap{}}, token);
    const QDBusMessage enabled = co_await std::move(enabling);
    if (!answered(enabled)) {
        qCWarning(lcPlatform) << "clipboard: mutter's remote desktop refused its clipboard:"
                              << enabled.errorMessage();
        QDBusMessage stop =
            QDBusMessage::createMethodCall(kService, path, kSessionInterface, QStringLiteral("Stop"));
        bus_.send(stop);
        drop();
        co_return false;
    }
    co_return true;
}

QCoro::Task<QDBusMessage> MutterRemoteDesktop::call(QString method, QVariantList arguments,
                                                    CancellationToken token)
{
    // Named (GCC 12, see Task.h).
    auto waiting = ready(token);
    if (!co_await std::move(waiting))
        co_return QDBusMessage::createError(QDBusError::errorString(QDBusError::Failed),
                                            QStringLiteral("mutter's remote desktop runs no session for us"));
    // Named (GCC 12, see Task.h).
    auto calling = callMutter(session_, kSessionInterface, std::move(method), std::move(arguments), token);
    co_return co_await std::move(calling);
}

QCoro::Task<QDBusMessage> MutterRemoteDesktop::callMutter(QString path, QString interface, QString method,
                                                          QVariantList arguments, CancellationToken token)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    // Qt ends the call with NoReply once the limit has passed.
    QDBusPendingCallWatcher watcher(bus_.asyncCall(message, int(callTimeLimit_.count())));
    if (!watcher.isFinished()) {
        // Named (GCC 12, see Task.h).
        auto answering = waitForSignal(&watcher, &QDBusPendingCallWatcher::finished, token);
        co_await std::move(answering);
    }
    co_return watcher.reply();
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
    const auto each = [&](const char *name, const char *slot) {
        if (on)
            bus_.connect(kService, session_, kSessionInterface, QString::fromLatin1(name), this, slot);
        else
            bus_.disconnect(kService, session_, kSessionInterface, QString::fromLatin1(name), this, slot);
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
