#include "MutterRemoteDesktopPasteboard.h"

#include "MutterRemoteDesktop.h"
#include "PipeTransfer.h"
#include "core/Logging.h"

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QThread>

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

} // namespace

std::unique_ptr<MutterRemoteDesktopPasteboard> MutterRemoteDesktopPasteboard::connect(
    std::shared_ptr<MutterRemoteDesktop> session, std::chrono::milliseconds snapshotTimeLimit)
{
    std::unique_ptr<MutterRemoteDesktopPasteboard> pasteboard(
        new MutterRemoteDesktopPasteboard(std::move(session), snapshotTimeLimit));
    if (!pasteboard->enable())
        return nullptr;
    return pasteboard;
}

MutterRemoteDesktopPasteboard::MutterRemoteDesktopPasteboard(std::shared_ptr<MutterRemoteDesktop> session,
                                                             std::chrono::milliseconds snapshotTimeLimit)
    : session_(std::move(session))
    , snapshotTimeLimit_(snapshotTimeLimit)
{
    MutterRemoteDesktop *desktop = session_.get();
    connections_ = {
        QObject::connect(desktop, &MutterRemoteDesktop::started, [this] { enabled_ = false; }),
        QObject::connect(desktop, &MutterRemoteDesktop::selectionOwnerChanged,
                         [this](const QVariantMap &options) { ownerChanged(options); }),
        QObject::connect(desktop, &MutterRemoteDesktop::selectionTransfer,
                         [this](const QString &type, uint serial) { transfer(type, serial); }),
    };
}

MutterRemoteDesktopPasteboard::~MutterRemoteDesktopPasteboard()
{
    for (const QMetaObject::Connection &connection : std::as_const(connections_))
        QObject::disconnect(connection);
}

bool MutterRemoteDesktopPasteboard::enable()
{
    if (enabled_)
        return true;
    if (!session_->start())
        return false;
    const QDBusMessage reply = session_->call(QStringLiteral("EnableClipboard"), {QVariantMap{}});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPlatform) << "clipboard: mutter's remote desktop refused its clipboard:"
                              << reply.errorMessage();
        return false;
    }
    enabled_ = true;
    return true;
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
    return changeCount_;
}

PasteboardSnapshot MutterRemoteDesktopPasteboard::snapshot()
{
    // Asking mutter for our own data would wait for this very thread to write it.
    if (owning_)
        return own_;
    if (!enable())
        return {};
    // The limit is on each answer: an owner slowed by a loaded machine still gives it all.
    const auto giveUp = std::chrono::steady_clock::now() + snapshotTotalLimit;
    PasteboardSnapshot snapshot;
    for (const QString &type : std::as_const(foreignTypes_)) {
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
        QDBusMessage reply = session_->call(QStringLiteral("SelectionRead"), {type});
        // mutter takes one read at a time and ends the one before a moment after its data
        // ended (measured: the second format's read, asked for at once, was refused).
        while (reply.errorName() == u"org.freedesktop.DBus.Error.LimitsExceeded"
               && std::chrono::steady_clock::now() + kReadRetryDelay < deadline) {
            QThread::msleep(static_cast<unsigned long>(kReadRetryDelay.count()));
            reply = session_->call(QStringLiteral("SelectionRead"), {type});
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCWarning(lcPlatform) << "clipboard: mutter read no" << type
                                  << "from the owner:" << reply.errorMessage();
            continue;
        }
        const auto pipe = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        std::optional<QByteArray> data = readToEnd(pipe.fileDescriptor(), answerLimit, giveUp);
        if (!data) {
            snapshot.incomplete = true;
            snapshot.unread.append(type);
            continue;
        }
        snapshot.append({type, *data});
    }
    if (snapshot.incomplete)
        qCWarning(lcPlatform).noquote() << "clipboard: the owner stopped answering; kept" << snapshot.size()
                                        << "formats, not" << snapshot.unread.join(u", ");
    return snapshot;
}

void MutterRemoteDesktopPasteboard::writeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    PasteboardSnapshot formats;
    for (const QString &type : kTextTypes)
        formats.append({type, utf8});
    offer(formats);
}

void MutterRemoteDesktopPasteboard::restore(const PasteboardSnapshot &snapshot)
{
    offer(snapshot);
}

void MutterRemoteDesktopPasteboard::offer(const PasteboardSnapshot &formats)
{
    ++changeCount_;
    if (!enable()) {
        qCWarning(lcPlatform) << "clipboard: no access to mutter's clipboard; nothing written";
        return;
    }
    QStringList types;
    for (const PasteboardFormat &format : formats)
        if (!types.contains(format.type))
            types.append(format.type);
    const QDBusMessage reply =
        session_->call(QStringLiteral("SetSelection"), {QVariantMap{{QStringLiteral("mime-types"), types}}});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPlatform) << "clipboard: mutter refused our selection:" << reply.errorMessage();
        return;
    }
    owning_ = true;
    own_ = formats;
}

void MutterRemoteDesktopPasteboard::transfer(const QString &mimeType, uint serial)
{
    const PasteboardFormat *format = nullptr;
    for (const PasteboardFormat &offered : std::as_const(own_))
        if (!format && offered.type == mimeType)
            format = &offered;
    bool written = false;
    {
        // The pipe closes at the end of this block, before we say we are done: the reader
        // takes the end of the data from that.
        const QDBusMessage opened = session_->call(QStringLiteral("SelectionWrite"), {serial});
        if (format && opened.type() == QDBusMessage::ReplyMessage && !opened.arguments().isEmpty()) {
            const auto pipe = opened.arguments().constFirst().value<QDBusUnixFileDescriptor>();
            written = writeAll(pipe.fileDescriptor(), format->data,
                               std::chrono::steady_clock::now() + kWriteTimeLimit);
        }
    }
    session_->call(QStringLiteral("SelectionWriteDone"), {serial, written});
}

} // namespace wendle
