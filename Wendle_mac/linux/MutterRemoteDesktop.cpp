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

// Sent without waiting for the answer: mutter ends the session whenever it handles it.
void sendStop(QDBusConnection &bus, const QString &session)
{
    QDBusMessage stop =
        QDBusMessage::createMethodCall(kService, session, kSessionInterface, QStringLiteral("Stop"));
    bus.send(stop);
}

// Keeps its desktop's session held until it goes.
class Hold {
public:
    explicit Hold(std::weak_ptr<MutterRemoteDesktop> desktop, std::function<void()> release)
        : desktop_(std::move(desktop))
        , release_(std::move(release))
    {}
    ~Hold()
    {
        if (desktop_.lock())
            release_();
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    std::weak_ptr<MutterRemoteDesktop> desktop_;
    std::function<void()> release_;
};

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
{
    // Every session's signals, from now on: a session starts just before a paste needs it, and
    // the owner that mutter announces as its clipboard is enabled must find us listening (with
    // a match made for each new session, a paste under load found nothing to read and its
    // session owning no clipboard).
    listen(true);
}

MutterRemoteDesktop::~MutterRemoteDesktop()
{
    listen(false);
    if (!session_.isEmpty())
        sendStop(bus_, session_);
}

std::shared_ptr<void> MutterRemoteDesktop::hold()
{
    ++holds_;
    ended_ = false;
    start();
    return std::make_shared<Hold>(weak_from_this(), [this] { release(); });
}

bool MutterRemoteDesktop::isHeld() const
{
    return holds_ > 0 && !ended_;
}

void MutterRemoteDesktop::setHandover(std::function<TaskHandle()> handover)
{
    handover_ = std::move(handover);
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
        // Nothing held it any more by the time it ran.
        if (holds_ == 0 && !session_.isEmpty()) {
            sendStop(bus_, std::exchange(session_, {}));
            ownsClipboard_ = false;
        }
        Q_EMIT startEnded();
    });
}

void MutterRemoteDesktop::release()
{
    if (--holds_ > 0)
        return;
    ended_ = false;
    tasks_.spawn([this](CancellationToken token) -> QCoro::Task<void> {
        try {
            // A start still running stops its session itself once nothing holds it.
            if (session_.isEmpty() || starting_)
                co_return;
            const TaskHandle handingOver = handover_ ? handover_() : TaskHandle();
            if (handingOver.isValid()) {
                // Named (GCC 12, see Task.h).
                auto finishing = handingOver.waitForFinished(token);
                co_await std::move(finishing);
                token.checkCancelled();
            }
        } catch (...) {
            // Ended because this goes: nothing here may be touched.
            co_return;
        }
        // Held again meanwhile: the next paste goes on with it.
        if (holds_ > 0 || session_.isEmpty())
            co_return;
        sendStop(bus_, std::exchange(session_, {}));
        ownsClipboard_ = false;
    });
}

QCoro::Task<bool> MutterRemoteDesktop::ready(CancellationToken token)
{
    // A session that is still enabling its clipboard is waited for as well: a call made now
    // would overtake those already waiting.
    if (starting_ && isHeld()) {
        // Every waiter goes on in the order it came, inside the signal: their calls keep that
        // order.
        // Named (GCC 12, see Task.h).
        auto waiting = waitForSignal(this, &MutterRemoteDesktop::startEnded, token);
        co_await std::move(waiting);
    }
    co_return isHeld() && !session_.isEmpty() && !starting_;
}

QCoro::Task<bool> MutterRemoteDesktop::open(CancellationToken token)
{
    // Named (GCC 12, see Task.h).
    auto creating = callMutter(kPath, kService, QStringLiteral("CreateSession"), {}, token);
    const QDBusMessage created = co_await std::move(creating);
    if (!answered(created) || created.arguments().isEmpty()) {
        // While the screen is locked mutter makes none ("Session creation inhibited").
        qCInfo(lcPlatform) << "remote desktop: mutter made no session:" << created.errorMessage();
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
    // Known before the clipboard is enabled: mutter announces the current owner at once.
    session_ = path;
    ownsClipboard_ = false;
    // Named (GCC 12, see Task.h).
    auto enabling =
        callMutter(path, kSessionInterface, QStringLiteral("EnableClipboard"), {QVariantMap{}}, token);
    const QDBusMessage enabled = co_await std::move(enabling);
    if (!answered(enabled)) {
        qCWarning(lcPlatform) << "clipboard: mutter's remote desktop refused its clipboard:"
                              << enabled.errorMessage();
        if (session_ == path)
            session_.clear();
        sendStop(bus_, path);
        co_return false;
    }
    co_return true;
}

QCoro::Task<QDBusMessage> MutterRemoteDesktop::call(QString method, QVariantList arguments,
                                                    CancellationToken token)
{
    // The session's calls go on while it is handed over after its last hold (mutter may still
    // ask for what it offers).
    if (starting_) {
        // Named (GCC 12, see Task.h).
        auto waiting = waitForSignal(this, &MutterRemoteDesktop::startEnded, token);
        co_await std::move(waiting);
    }
    if (session_.isEmpty())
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
    // Always through the event loop, even for an answer that is already in: mutter's signals sent
    // before it (the owner change that SetSelection makes) wait there to be handled, and the
    // watcher's signal for an answer already in is queued after them. Read at once, the answer
    // would let a paste ask whether the clipboard is ours before we had heard that it is.
    // Named (GCC 12, see Task.h).
    auto answering = waitForSignal(&watcher, &QDBusPendingCallWatcher::finished, token);
    co_await std::move(answering);
    co_return watcher.reply();
}

void MutterRemoteDesktop::listen(bool on)
{
    const auto each = [&](const char *name, const char *slot) {
        if (on)
            bus_.connect(kService, QString(), kSessionInterface, QString::fromLatin1(name), this, slot);
        else
            bus_.disconnect(kService, QString(), kSessionInterface, QString::fromLatin1(name), this, slot);
    };
    each("SelectionOwnerChanged", SLOT(onSelectionOwnerChanged(QVariantMap, QDBusMessage)));
    each("SelectionTransfer", SLOT(onSelectionTransfer(QString, uint, QDBusMessage)));
    each("Closed", SLOT(onClosed(QDBusMessage)));
}

void MutterRemoteDesktop::onSelectionOwnerChanged(const QVariantMap &options, const QDBusMessage &message)
{
    if (message.path() != session_ || session_.isEmpty())
        return;
    ownsClipboard_ = options.value(QStringLiteral("session-is-owner")).toBool();
    Q_EMIT selectionOwnerChanged(options);
}

void MutterRemoteDesktop::onSelectionTransfer(const QString &mimeType, uint serial,
                                              const QDBusMessage &message)
{
    if (message.path() != session_ || session_.isEmpty())
        return;
    Q_EMIT selectionTransfer(mimeType, serial);
}

void MutterRemoteDesktop::onClosed(const QDBusMessage &message)
{
    if (message.path() != session_ || session_.isEmpty())
        return;
    qCInfo(lcPlatform) << "remote desktop: mutter ended our session";
    session_.clear();
    ownsClipboard_ = false;
    ended_ = holds_ > 0;
    Q_EMIT closed();
}

} // namespace wendle
