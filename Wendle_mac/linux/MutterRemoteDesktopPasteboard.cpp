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

// Every type an owner offers is what the user copied (isClipboardDataType), but X's names of
// text (UTF8_STRING, STRING, TEXT, COMPOUND_TEXT): they hold the text that mutter also offers
// as text/plain and gives X programs under those names again, so a read each would only delay
// the paste.
bool isCopiedType(const QString &type, const QStringList &offered)
{
    static const QStringList xTextNames{QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
                                        QStringLiteral("TEXT"), QStringLiteral("COMPOUND_TEXT")};
    if (!isClipboardDataType(type))
        return false;
    return !xTextNames.contains(type) || !offered.contains(QStringLiteral("text/plain;charset=utf-8"));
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
    , fallbackSeen_(fallback_->changeCount())
{
    MutterRemoteDesktop *desktop = session_.get();
    connections_ = {
        QObject::connect(desktop, &MutterRemoteDesktop::selectionOwnerChanged,
                         [this](const QVariantMap &options) { ownerChanged(options); }),
        QObject::connect(desktop, &MutterRemoteDesktop::selectionTransfer,
                         [this](const QString &type, uint serial) { transfer(type, serial); }),
        QObject::connect(desktop, &MutterRemoteDesktop::closed, [this] { sessionClosed(); }),
    };
    // What the session still offers when nothing holds it any more would end with it; a move
    // under way (a restore) is waited for instead.
    session_->setHandover([this] {
        if (moving_.isValid() && !moving_.isFinished())
            return moving_;
        return owning_ ? moveToX(own_) : TaskHandle();
    });
}

MutterRemoteDesktopPasteboard::~MutterRemoteDesktopPasteboard()
{
    session_->setHandover({});
    for (const QMetaObject::Connection &connection : std::as_const(connections_))
        QObject::disconnect(connection);
}

void MutterRemoteDesktopPasteboard::ownerChanged(const QVariantMap &options)
{
    const bool ours = options.value(QStringLiteral("session-is-owner")).toBool();
    // Our own offer is announced back to us too; it was counted when we made it.
    if (ours)
        return;
    foreignTypes_ = mimeTypes(options.value(QStringLiteral("mime-types")));
    // A session that is still starting hears of the owner the clipboard already had: no change.
    if (!session_->runs())
        return;
    dropOwn();
    ++changeCount_;
}

void MutterRemoteDesktopPasteboard::sessionClosed()
{
    foreignTypes_.clear();
    if (!owning_)
        return;
    // mutter dropped our offer with the session: the text, or what we put back, goes where X
    // and native programs find it, and the user's clipboard is not left empty. It is the same
    // contents, so the change count stays.
    qCInfo(lcPlatform)
        << "clipboard: our remote-desktop session ended; what it offered goes on the X clipboard";
    const PasteboardSnapshot formats = own_;
    dropOwn();
    if (!moving_.isValid() || moving_.isFinished())
        moveToX(formats);
}

TaskHandle MutterRemoteDesktopPasteboard::moveToX(PasteboardSnapshot formats)
{
    moving_ =
        tasks_.spawn([this, formats = std::move(formats)](CancellationToken token) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto writing = writeToX(formats, token);
            co_await std::move(writing);
        });
    return moving_;
}

void MutterRemoteDesktopPasteboard::noteXWrite()
{
    fallbackSeen_ = fallback_->changeCount();
    xHoldsOurs_ = true;
}

void MutterRemoteDesktopPasteboard::dropOwn()
{
    owning_ = false;
    own_ = PasteboardSnapshot();
}

qint64 MutterRemoteDesktopPasteboard::changeCount()
{
    // While a session of ours runs, mutter tells of every new owner, and the X clipboard's own
    // changes are mutter serving X programs what the session offers.
    const qint64 seen = fallback_->changeCount();
    if (seen != fallbackSeen_) {
        xHoldsOurs_ = false;
        if (!session_->runs())
            ++changeCount_;
    }
    fallbackSeen_ = seen;
    return changeCount_;
}

QCoro::Task<PasteboardSnapshot> MutterRemoteDesktopPasteboard::snapshot()
{
    // Asking mutter for our own data would have it ask us back: what the session offers, or our
    // own write to the X clipboard while no other owner came after it (mutter copies every owner
    // there), is read where it is.
    if (owning_ && session_->isHeld())
        co_return own_;
    if (xHoldsOurs_ && fallback_->changeCount() == fallbackSeen_) {
        // Named (GCC 12, see Task.h).
        auto reading = fallback_->snapshot();
        co_return co_await std::move(reading);
    }
    const CancellationToken alive = tasks_.token();
    // Named (GCC 12, see Task.h).
    auto waiting = session_->ready(alive);
    if (!co_await std::move(waiting)) {
        // Named (GCC 12, see Task.h).
        auto reading = fallback_->snapshot();
        co_return co_await std::move(reading);
    }
    // The limit is on each answer: an owner slowed by a loaded machine still gives it all.
    const auto giveUp = std::chrono::steady_clock::now() + snapshotTotalLimit;
    // The owner may change while we read.
    const QStringList types = foreignTypes_;
    PasteboardSnapshot snapshot;
    for (const QString &type : types) {
        if (!isCopiedType(type, types) || holdsType(snapshot, type) || snapshot.unread.contains(type))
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
    // Copied before the first wait: the caller's string may be gone by then.
    const QString kept = text;
    ++changeCount_;
    if (!session_->isHeld()) {
        // Named (GCC 12, see Task.h).
        auto writing = fallback_->writeText(kept);
        noteXWrite();
        co_await std::move(writing);
        noteXWrite();
        co_return;
    }
    const qint64 offered = changeCount_;
    // The call runs in our own scope, so that a caller who does not wait for it leaves nothing
    // behind that outlives us.
    const TaskHandle selecting =
        tasks_.spawn([this, kept, offered](CancellationToken token) -> QCoro::Task<void> {
            // The session's start announces the clipboard's owner then: our offer comes after it.
            // Named (GCC 12, see Task.h).
            auto waiting = session_->ready(token);
            const bool running = co_await std::move(waiting);
            // Someone wrote after us meanwhile: theirs stays.
            if (offered != changeCount_)
                co_return;
            if (running) {
                PasteboardSnapshot formats;
                for (const QString &type : kTextTypes)
                    formats.append({type, kept.toUtf8()});
                // A paste that asks before mutter has answered is served what it will answer to.
                // It is newer than any move to the X clipboard still under way.
                owning_ = true;
                own_ = formats;
                moving_ = TaskHandle();
                xHoldsOurs_ = false;
                // Named (GCC 12, see Task.h).
                auto setting =
                    session_->call(QStringLiteral("SetSelection"),
                                   {QVariantMap{{QStringLiteral("mime-types"), kTextTypes}}}, token);
                const QDBusMessage reply = co_await std::move(setting);
                if (reply.type() == QDBusMessage::ReplyMessage)
                    co_return;
                qCWarning(lcPlatform) << "clipboard: mutter refused our selection:" << reply.errorMessage();
                if (offered != changeCount_)
                    co_return;
                dropOwn();
            }
            // The text is not lost: it goes where X and, through mutter's copy, native programs
            // find it.
            // Named (GCC 12, see Task.h).
            auto writing = fallback_->writeText(kept);
            noteXWrite();
            co_await std::move(writing);
            noteXWrite();
        });
    // Named (GCC 12, see Task.h).
    auto finishing = selecting.waitForFinished();
    co_await std::move(finishing);
}

QCoro::Task<void> MutterRemoteDesktopPasteboard::restore(const PasteboardSnapshot &snapshot)
{
    ++changeCount_;
    // In our own scope, as a write is, and copied before the first wait: the caller's snapshot
    // may be gone by then.
    const TaskHandle restoring = moveToX(snapshot);
    // Named (GCC 12, see Task.h).
    auto finishing = restoring.waitForFinished();
    co_await std::move(finishing);
}

QCoro::Task<void> MutterRemoteDesktopPasteboard::writeToX(PasteboardSnapshot formats, CancellationToken token)
{
    // Named (GCC 12, see Task.h).
    auto writing = fallback_->restore(formats);
    noteXWrite();
    co_await std::move(writing);
    noteXWrite();
    if (!owning_)
        co_return;
    // mutter announces the X clipboard's new owner to the session once it has taken it over
    // (it asks us for the types first); the session's offer ends then.
    QTimer done;
    done.setSingleShot(true);
    done.start(takeOverTimeLimit);
    QObject::connect(session_.get(), &MutterRemoteDesktop::selectionOwnerChanged, &done, [this, &done] {
        if (!owning_)
            done.start(0);
    });
    QObject::connect(session_.get(), &MutterRemoteDesktop::closed, &done, [&done] { done.start(0); });
    // Named (GCC 12, see Task.h).
    auto waiting = waitForSignal(&done, &QTimer::timeout, token);
    co_await std::move(waiting);
    if (owning_)
        qCWarning(lcPlatform) << "clipboard: mutter did not take the X clipboard over in time";
}

void MutterRemoteDesktopPasteboard::transfer(const QString &mimeType, uint serial)
{
    std::optional<QByteArray> data;
    for (const PasteboardFormat &offered : std::as_const(own_))
        if (!data && offered.type == mimeType)
            data = offered.data;
    if (!data)
        qCWarning(lcPlatform) << "clipboard: mutter asked for" << mimeType << "which we no longer offer";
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
