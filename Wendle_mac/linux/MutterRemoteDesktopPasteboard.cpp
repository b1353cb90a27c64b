#include "MutterRemoteDesktopPasteboard.h"

#include "MutterRemoteDesktop.h"
#include "PipeTransfer.h"
#include "core/Logging.h"

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

#include <algorithm>

namespace wendle {

namespace {

// Plain text under the MIME types programs ask for; mutter gives X clients their own names.
const QStringList kTextTypes{QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")};

// How long to wait before asking again for a read mutter refused while it ends the one before.
constexpr std::chrono::milliseconds kReadRetryDelay{5};

// A paste that reads from us: mutter reads as we write, so this bounds only a stuck peer.
constexpr std::chrono::seconds kWriteTimeLimit{2};

// mutter sends the types as a structure holding the list, "(as)", which arrives unread.
QStringList mimeTypes(const QVariant &value)
{
    QStringList types;
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return types;
    const auto argument = qvariant_cast<QDBusArgument>(value);
    if (argument.currentSignature() != QLatin1String("(as)"))
        return types;
    argument.beginStructure();
    argument >> types;
    argument.endStructure();
    return types;
}

bool answered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

QCoro::Task<void> pause(std::chrono::milliseconds duration, CancellationToken token)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    // Named (GCC 12, see Task.h).
    auto waiting = waitForSignal(&timer, &QTimer::timeout, std::move(token));
    co_await std::move(waiting);
}

} // namespace

MutterRemoteDesktopPasteboard::MutterRemoteDesktopPasteboard(std::shared_ptr<MutterRemoteDesktop> session,
                                                             std::unique_ptr<Pasteboard> fallback,
                                                             std::chrono::milliseconds snapshotTimeLimit)
    : session_(std::move(session))
    , fallback_(std::move(fallback))
    , snapshotTimeLimit_(snapshotTimeLimit)
{
    MutterRemoteDesktop *desktop = session_.get();
    connections_ = {
        QObject::connect(desktop, &MutterRemoteDesktop::selectionOwnerChanged,
                         [this](const QVariantMap &options) { ownerChanged(options); }),
        QObject::connect(desktop, &MutterRemoteDesktop::selectionTransfer,
                         [this](const QString &type, uint serial) { transfer(type, serial); }),
    };
    session_->start();
}

MutterRemoteDesktopPasteboard::~MutterRemoteDesktopPasteboard()
{
    for (const QMetaObject::Connection &connection : std::as_const(connections_))
        QObject::disconnect(connection);
}

void MutterRemoteDesktopPasteboard::ownerChanged(const QVariantMap &options)
{
    const bool ours = options.value(QStringLiteral("session-is-owner")).toBool();
    // Our own offer is announced back to us too; it was counted when we made it.
    if (ours)
        return;
    owning_ = false;
    own_.clear();
    foreignTypes_ = mimeTypes(options.value(QStringLiteral("mime-types")));
    ++changeCount_;
}

qint64 MutterRemoteDesktopPasteboard::changeCount()
{
    if (fallingBack_) {
        const qint64 seen = fallback_->changeCount();
        if (seen != fallbackSeen_)
            ++changeCount_;
        fallbackSeen_ = seen;
    }
    return changeCount_;
}

void MutterRemoteDesktopPasteboard::fallBack()
{
    if (!fallingBack_)
        fallbackSeen_ = fallback_->changeCount();
    fallingBack_ = true;
}

QCoro::Task<PasteboardSnapshot> MutterRemoteDesktopPasteboard::snapshot()
{
    // Asking mutter for our own data would have it ask us back.
    if (owning_)
        co_return own_;
    const CancellationToken alive = tasks_.token();
    // Named (GCC 12, see Task.h).
    auto waiting = session_->ready(alive);
    if (!co_await std::move(waiting)) {
        fallBack();
        // Named (GCC 12, see Task.h).
        auto reading = fallback_->snapshot();
        co_return co_await std::move(reading);
    }
    fallingBack_ = false;
    // The limit is on each answer: an owner slowed by a loaded machine still gives it all.
    const auto giveUp = std::chrono::steady_clock::now() + snapshotTotalLimit;
    // The owner may change while we read.
    const QStringList types = foreignTypes_;
    PasteboardSnapshot snapshot;
    for (const QString &type : types) {
        // X11's target names (UTF8_STRING, TARGETS...) are no MIME types; the data they stand
        // for is offered under one as well.
        if (!type.contains(u'/') || holdsType(snapshot, type) || snapshot.unread.contains(type))
            continue;
        if (snapshot.incomplete) {
            snapshot.unread.append(type);
            continue;
        }
        const auto answerLimit =
            snapshot.isEmpty() ? snapshotTimeLimit_ : std::max(snapshotTimeLimit_, liveOwnerAnswerLimit);
        const auto deadline = std::min(std::chrono::steady_clock::now() + answerLimit, giveUp);
        QDBusMessage reply;
        for (;;) {
            // Named (GCC 12, see Task.h).
            auto asking = session_->call(QStringLiteral("SelectionRead"), {type}, alive);
            reply = co_await std::move(asking);
            // mutter takes one read at a time and ends the one before a moment after its data
            // ended (measured: the second format's read, asked for at once, was refused).
            if (reply.errorName() != u"org.freedesktop.DBus.Error.LimitsExceeded"
                || std::chrono::steady_clock::now() + kReadRetryDelay >= deadline)
                break;
            // Named (GCC 12, see Task.h).
            auto pausing = pause(kReadRetryDelay, alive);
            co_await std::move(pausing);
        }
        if (!answered(reply)) {
            qCWarning(lcPlatform) << "clipboard: mutter read no" << type
                                  << "from the owner:" << reply.errorMessage();
            continue;
        }
        const auto pipe = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        // The owner writes at its own pace: a worker waits for it, within the limits.
        // Named (GCC 12, see Task.h).
        auto draining = runOffMainThread(
            [pipe, answerLimit, giveUp] { return readToEnd(pipe.fileDescriptor(), answerLimit, giveUp); });
        const std::optional<QByteArray> data = co_await std::move(draining);
        if (!data) {
            snapshot.incomplete = true;
            snapshot.unread.append(type);
            continue;
        }
        snapshot.append({type, *data});
    }
    if (snapshot.incomplete)
        snapshot.warnIncomplete();
    co_return snapshot;
}

QCoro::Task<void> MutterRemoteDesktopPasteboard::writeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    PasteboardSnapshot formats;
    for (const QString &type : kTextTypes)
        formats.append({type, utf8});
    return offer(formats, [text](Pasteboard &instead) { instead.writeText(text); });
}

QCoro::Task<void> MutterRemoteDesktopPasteboard::restore(const PasteboardSnapshot &snapshot)
{
    return offer(snapshot, [snapshot](Pasteboard &instead) { instead.restore(snapshot); });
}

QCoro::Task<void> MutterRemoteDesktopPasteboard::offer(PasteboardSnapshot formats,
                                                       std::function<void(Pasteboard &)> writeInstead)
{
    ++changeCount_;
    // A paste that asks before mutter has answered is served what it will answer to.
    owning_ = true;
    own_ = formats;
    QStringList types;
    for (const PasteboardFormat &format : formats)
        if (!types.contains(format.type))
            types.append(format.type);
    const qint64 offered = changeCount_;
    // The call runs in our own scope, so that a caller who does not wait for it leaves nothing
    // behind that outlives us.
    const TaskHandle selecting = tasks_.spawn([this, types, offered, writeInstead = std::move(writeInstead)](
                                                  CancellationToken token) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto setting = session_->call(QStringLiteral("SetSelection"),
                                      {QVariantMap{{QStringLiteral("mime-types"), types}}}, token);
        const QDBusMessage reply = co_await std::move(setting);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            fallingBack_ = false;
            co_return;
        }
        qCWarning(lcPlatform) << "clipboard: mutter refused our selection:" << reply.errorMessage();
        // Someone wrote after us meanwhile: theirs stays.
        if (offered != changeCount_)
            co_return;
        // The text is not lost: it goes where X and, through mutter's copy, native programs
        // find it.
        owning_ = false;
        own_.clear();
        fallBack();
        writeInstead(*fallback_);
        fallbackSeen_ = fallback_->changeCount();
    });
    // Named (GCC 12, see Task.h).
    auto finishing = selecting.waitForFinished();
    co_await std::move(finishing);
}

void MutterRemoteDesktopPasteboard::transfer(const QString &mimeType, uint serial)
{
    std::optional<QByteArray> data;
    for (const PasteboardFormat &offered : std::as_const(own_))
        if (!data && offered.type == mimeType)
            data = offered.data;
    tasks_.spawn([this, serial, data = std::move(data)](CancellationToken token) -> QCoro::Task<void> {
        bool written = false;
        {
            // The pipe closes at the end of this block, before we say we are done: the reader
            // takes the end of the data from that.
            // Named (GCC 12, see Task.h).
            auto opening = session_->call(QStringLiteral("SelectionWrite"), {serial}, token);
            const QDBusMessage opened = co_await std::move(opening);
            if (data && answered(opened)) {
                const auto pipe = opened.arguments().constFirst().value<QDBusUnixFileDescriptor>();
                const int fd = pipe.fileDescriptor();
                const auto deadline = std::chrono::steady_clock::now() + kWriteTimeLimit;
                // Named (GCC 12, see Task.h).
                auto writing =
                    runOffMainThread([fd, bytes = *data, deadline] { return writeAll(fd, bytes, deadline); });
                written = co_await std::move(writing);
            }
        }
        // Named (GCC 12, see Task.h).
        auto finishing = session_->call(QStringLiteral("SelectionWriteDone"), {serial, written}, token);
        co_await std::move(finishing);
    });
}

} // namespace wendle
