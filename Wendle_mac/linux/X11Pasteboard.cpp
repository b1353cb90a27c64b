#include "X11Pasteboard.h"

#include "core/Logging.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace wendle {

namespace {

// Text on the clipboard that counts each time Qt hands its data out, as it serves another
// program's request.
class CountedText final : public QMimeData {
public:
    explicit CountedText(std::shared_ptr<int> reads)
        : reads_(std::move(reads))
    {}

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        ++*reads_;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<int> reads_;
};

// Contents put back, served to other programs from the snapshot itself: the snapshot zeroes
// its bytes as it goes, once another program has taken the clipboard and Qt lets this go.
class SnapshotData final : public QMimeData {
public:
    explicit SnapshotData(PasteboardSnapshot snapshot)
        : snapshot_(std::move(snapshot))
    {}

    QStringList formats() const override
    {
        QStringList types;
        for (const PasteboardFormat &format : snapshot_)
            types.append(format.type);
        return types;
    }
    bool hasFormat(const QString &type) const override { return holdsType(snapshot_, type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        for (const PasteboardFormat &format : snapshot_)
            if (format.type == type)
                return format.data;
        return {};
    }

private:
    PasteboardSnapshot snapshot_;
};

using SteadyTime = std::chrono::steady_clock::time_point;

struct EventMatch {
    int type;
    Window window;
    Atom selection;
    Atom target;
    Atom property;
};

Bool matchesEvent(Display *, XEvent *event, XPointer arg)
{
    const auto *want = reinterpret_cast<const EventMatch *>(arg);
    if (event->type != want->type)
        return False;
    if (event->type == SelectionNotify)
        return event->xselection.requestor == want->window && event->xselection.selection == want->selection
            && event->xselection.target == want->target;
    if (event->type == PropertyNotify)
        return event->xproperty.window == want->window && event->xproperty.atom == want->property
            && event->xproperty.state == PropertyNewValue;
    return False;
}

// Waits for a matching event on our own connection until the deadline, never longer.
bool waitForEvent(Display *display, const EventMatch &match, SteadyTime deadline, XEvent &event)
{
    for (;;) {
        if (XCheckIfEvent(display, &event, matchesEvent,
                          reinterpret_cast<XPointer>(const_cast<EventMatch *>(&match))))
            return true;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left.count()));
    }
}

struct PropertyValue {
    Atom type = None;
    QByteArray bytes;
};

// Reads and deletes the property. Format-32 items come from Xlib as longs; they are packed back
// into 32-bit values as they travelled.
std::optional<PropertyValue> takeProperty(Display *display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &count, &after, &data)
        != Success)
        return std::nullopt;
    PropertyValue value;
    value.type = type;
    if (data) {
        if (format == 32) {
            const auto *items = reinterpret_cast<const long *>(data);
            value.bytes.reserve(qsizetype(count * sizeof(quint32)));
            for (unsigned long i = 0; i < count; ++i) {
                const auto item = quint32(items[i]);
                value.bytes.append(reinterpret_cast<const char *>(&item), sizeof item);
            }
        } else {
            value.bytes =
                QByteArray(reinterpret_cast<const char *>(data), qsizetype(count * unsigned(format / 8)));
        }
        // Xlib's copy of what may be a password goes back to the allocator zeroed.
        explicit_bzero(data, count * (format == 32 ? sizeof(long) : unsigned(format / 8)));
        XFree(data);
    }
    return value;
}

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

X11Pasteboard::X11Pasteboard(std::chrono::milliseconds snapshotTimeLimit)
    : snapshotTimeLimit_(snapshotTimeLimit)
{
    changedConnection_ = QObject::connect(clipboard(), &QClipboard::dataChanged, [this] { ++changeCount_; });
    if (QGuiApplication::platformName() != u"xcb")
        qCWarning(lcPlatform) << "clipboard: not on X11; foreign contents are read without a time limit";
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboardAtom_ = XInternAtom(display_, "CLIPBOARD", False);
    targetsAtom_ = XInternAtom(display_, "TARGETS", False);
    incrAtom_ = XInternAtom(display_, "INCR", False);
    utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
    propertyAtom_ = XInternAtom(display_, "WENDLE_CLIPBOARD_COPY", False);
}

X11Pasteboard::~X11Pasteboard()
{
    QObject::disconnect(changedConnection_);
    if (display_) {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
}

qint64 X11Pasteboard::changeCount()
{
    if (display_ && ownerAtOwnWrite_ != None
        && XGetSelectionOwner(display_, clipboardAtom_) != ownerAtOwnWrite_) {
        ++changeCount_;
        ownerAtOwnWrite_ = None;
    }
    return changeCount_;
}

QCoro::Task<PasteboardSnapshot> X11Pasteboard::snapshot()
{
    if (!display_)
        co_return readOwnContents();
    const Window owner = XGetSelectionOwner(display_, clipboardAtom_);
    if (owner == None)
        co_return PasteboardSnapshot();
    // Asking our own process over X would wait for the main thread, which is this one.
    if (owner == qtOwnerWindow_ || (qtOwnerWindow_ == None && clipboard()->ownsClipboard()))
        co_return readOwnContents();
    co_return readForeignContents();
}

PasteboardSnapshot X11Pasteboard::readOwnContents() const
{
    PasteboardSnapshot snapshot;
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return snapshot;
    for (const QString &type : data->formats())
        if (isClipboardDataType(type))
            snapshot.append({type, data->data(type)});
    return snapshot;
}

PasteboardSnapshot X11Pasteboard::readForeignContents()
{
    using Clock = std::chrono::steady_clock;
    // The limits are on each answer, not on the whole: an owner slowed by a loaded machine still
    // answers, and a 3 MB image in pieces took longer than one limit in all.
    const SteadyTime giveUp = Clock::now() + snapshotTotalLimit;
    std::chrono::milliseconds answerLimit = snapshotTimeLimit_;
    const auto nextAnswerBy = [&] { return std::min(Clock::now() + answerLimit, giveUp); };
    // Answers to requests of an earlier snapshot that gave up on its owner are not ours.
    XSync(display_, False);
    XEvent stale;
    while (XPending(display_))
        XNextEvent(display_, &stale);

    bool ownerAnswers = true;
    auto request = [&](Atom target) -> std::optional<QByteArray> {
        XDeleteProperty(display_, window_, propertyAtom_);
        XConvertSelection(display_, clipboardAtom_, target, propertyAtom_, window_, CurrentTime);
        XFlush(display_);
        XEvent event;
        if (!waitForEvent(display_, {SelectionNotify, window_, clipboardAtom_, target, None}, nextAnswerBy(),
                          event)) {
            ownerAnswers = false;
            return std::nullopt;
        }
        if (event.xselection.property == None)
            return std::nullopt;
        std::optional<PropertyValue> value = takeProperty(display_, window_, propertyAtom_);
        if (!value || value->type != incrAtom_)
            return value ? std::optional<QByteArray>(value->bytes) : std::nullopt;
        // Large data comes in pieces, each announced by a new value of the property; an empty
        // piece ends it. The INCR value is a lower bound of the size, room made at once.
        QByteArray whole;
        if (value->bytes.size() == sizeof(quint32)) {
            quint32 atLeast = 0;
            memcpy(&atLeast, value->bytes.constData(), sizeof atLeast);
            whole.reserve(qsizetype(std::min<quint32>(atLeast, 64 << 20)));
        }
        for (;;) {
            if (!waitForEvent(display_, {PropertyNotify, window_, None, None, propertyAtom_}, nextAnswerBy(),
                              event)) {
                ownerAnswers = false;
                forgetBytes(whole);
                return std::nullopt;
            }
            std::optional<PropertyValue> piece = takeProperty(display_, window_, propertyAtom_);
            if (!piece) {
                forgetBytes(whole);
                return std::nullopt;
            }
            if (piece->bytes.isEmpty())
                return whole;
            appendForgetting(whole, piece->bytes);
            forgetBytes(piece->bytes);
        }
    };

    PasteboardSnapshot snapshot;
    const std::optional<QByteArray> targets = request(targetsAtom_);
    if (!targets) {
        if (!ownerAnswers) {
            qCWarning(lcPlatform) << "clipboard: the owner did not list its formats in time";
            snapshot.incomplete = true;
        }
        return snapshot;
    }
    answerLimit = std::max(snapshotTimeLimit_, liveOwnerAnswerLimit);
    const auto count = qsizetype(targets->size() / qsizetype(sizeof(quint32)));
    for (qsizetype i = 0; i < count; ++i) {
        quint32 atomValue = 0;
        memcpy(&atomValue, targets->constData() + i * qsizetype(sizeof atomValue), sizeof atomValue);
        const Atom target = atomValue;
        if (target == None)
            continue;
        // UTF8_STRING is the plain text of programs that offer nothing else. Qt serves STRING
        // and TEXT from text/plain again, as Latin-1, so their own bytes are not kept.
        QString type;
        if (target == utf8Atom_) {
            type = QStringLiteral("text/plain");
        } else {
            char *name = XGetAtomName(display_, target);
            if (!name)
                continue;
            type = QString::fromLatin1(name);
            XFree(name);
            if (!isClipboardDataType(type) || target == XA_STRING || type == u"TEXT")
                continue;
        }
        if (holdsType(snapshot, type) || snapshot.unread.contains(type))
            continue;
        if (!ownerAnswers) {
            snapshot.unread.append(type);
            continue;
        }
        if (std::optional<QByteArray> data = request(target))
            snapshot.append({type, *data});
        else if (!ownerAnswers)
            snapshot.unread.append(type);
    }
    if (!ownerAnswers) {
        snapshot.incomplete = true;
        snapshot.warnIncomplete();
    }
    if (!snapshot.isEmpty())
        scrubReadBuffer();
    return snapshot;
}

void X11Pasteboard::scrubReadBuffer()
{
    // Every answer of the X server passes through a buffer of the connection (xcb reads into a
    // fixed 4 KB queue), where the last owner's data stays until a later answer writes over it:
    // an answer of zeros that fills it, read last, does (measured: the password stayed there
    // otherwise). Each reading of ours sends one, so the buffer never keeps an earlier one.
    static const QByteArray zeros(8192, '\0');
    XChangeProperty(display_, window_, propertyAtom_, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(zeros.constData()), int(zeros.size()));
    takeProperty(display_, window_, propertyAtom_);
}

QCoro::Task<void> X11Pasteboard::writeText(const QString &text)
{
    // A new count: reads of an earlier text still served belong to that one.
    textReads_ = std::make_shared<int>(0);
    auto *data = new CountedText(textReads_);
    data->setText(text);
    clipboard()->setMimeData(data, QClipboard::Clipboard);
    noteOwnWrite();
    co_return;
}

QCoro::Task<void> X11Pasteboard::restore(const PasteboardSnapshot &snapshot)
{
    clipboard()->setMimeData(new SnapshotData(snapshot), QClipboard::Clipboard);
    noteOwnWrite();
    co_return;
}

void X11Pasteboard::noteOwnWrite()
{
    if (!display_)
        return;
    // Qt takes the selection synchronously, so the owner now is Qt's window.
    ownerAtOwnWrite_ = XGetSelectionOwner(display_, clipboardAtom_);
    if (ownerAtOwnWrite_ != None)
        qtOwnerWindow_ = ownerAtOwnWrite_;
}

} // namespace wendle
