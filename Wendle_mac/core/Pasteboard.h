#pragma once

#include "Logging.h"
#include "Shared.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

#include <optional>

namespace wendle {

// Zeroes the bytes when this is their last holder, and lets them go. Freed memory keeps what it
// held until it is handed out again, and clipboard contents may be a password.
void forgetBytes(QByteArray &bytes);
// Appends more to whole as forgetBytes would have it: a buffer that must grow moves to a larger
// one, and the one it leaves is zeroed first.
void appendForgetting(QByteArray &whole, QByteArrayView more);

// One format of the clipboard's contents with a copy of its bytes.
struct PasteboardFormat {
    QString type;
    QByteArray data;
    friend bool operator==(const PasteboardFormat &, const PasteboardFormat &) = default;
};

// What the clipboard held at one moment: every format whose data could be read, in the order
// its owner offered them. The X11 clipboard holds a single item, so one ordered list is all of
// it; an empty list means there was nothing to put back.
// Its last holder zeroes the bytes of every format as it goes (forgetBytes): a snapshot holds
// what the user had copied until it is put back, and no longer.
struct PasteboardSnapshot : QList<PasteboardFormat> {
    using QList::QList;
    PasteboardSnapshot(const PasteboardSnapshot &) = default;
    PasteboardSnapshot(PasteboardSnapshot &&) noexcept = default;
    // The contents it held go with the argument, as any other holder's do.
    PasteboardSnapshot &operator=(PasteboardSnapshot other) noexcept
    {
        QList::swap(other);
        std::swap(incomplete, other.incomplete);
        unread.swap(other.unread);
        return *this;
    }
    ~PasteboardSnapshot()
    {
        if (isDetached())
            for (PasteboardFormat &format : *this)
                forgetBytes(format.data);
    }

    // Whether the owner stopped answering before it gave every format it offered: putting the
    // snapshot back then restores only part of what the user had copied.
    bool incomplete = false;
    // The types it offered and did not give in time; none known when it did not list them.
    QStringList unread;

    // Said once per snapshot by the reader that found its owner stopped answering.
    void warnIncomplete() const
    {
        qCWarning(lcPlatform).noquote() << "clipboard: the owner stopped answering; kept" << size()
                                        << "formats, not" << unread.join(u", ");
    }
};

// Whether the snapshot holds a format of that type: an owner may list a type twice.
inline bool holdsType(const PasteboardSnapshot &snapshot, const QString &type)
{
    for (const PasteboardFormat &format : snapshot)
        if (format.type == type)
            return true;
    return false;
}

// Whether a type its owner offers is part of what was copied, kept in a snapshot and put back.
// Every type is, whatever its name, but the X selection protocol's own targets: those ask the
// owner for a list, a time or an action, or describe the owner and its selection, rather than
// hold what the user copied (ICCCM 2.6.2; SAVE_TARGETS is the clipboard manager's). X clients
// offer them through the Wayland compositors' bridges too. Markers without a MIME type's "/",
// such as the x-kde-passwordManagerHint that a password manager puts beside a password so
// clipboard histories keep no copy, are kept with the rest.
bool isClipboardDataType(QStringView type);

// The system clipboard as text delivery uses it.
class Pasteboard {
public:
    // A snapshot waits for an owner's first answer only as long as the reader's own limit (a
    // hung owner delays the paste no longer). An owner that has answered once is alive and may
    // take longer over each further answer: preparing a 3 MB image took one starved to a seventh
    // of a core over 300 ms. A snapshot ends after snapshotTotalLimit in any case, for an owner
    // that would trickle its data forever.
    static constexpr std::chrono::milliseconds liveOwnerAnswerLimit{1000};
    static constexpr std::chrono::milliseconds snapshotTotalLimit{5000};

    virtual ~Pasteboard() = default;

    // A number that changes whenever anyone writes to the clipboard, ourselves included.
    virtual qint64 changeCount() = 0;
    // Copies of the current contents. Bounded in time: an owner that stops answering is not
    // waited for, and the snapshot says what it left out.
    virtual QCoro::Task<PasteboardSnapshot> snapshot() = 0;
    // Replaces the contents with text as a plain string. The change counts at once; the task
    // ends once other programs read the text (a clipboard kept by another process may take a
    // moment to answer). One that is not awaited still completes.
    virtual QCoro::Task<void> writeText(const QString &text) = 0;
    // Replaces the contents with the snapshot's formats, in order; ends as writeText does.
    virtual QCoro::Task<void> restore(const PasteboardSnapshot &snapshot) = 0;
    // How many times other programs have read the text of the last writeText, where the
    // clipboard can tell; nothing where it cannot.
    virtual std::optional<int> textReads() { return std::nullopt; }

    // The clipboard the windows copy to, Shared<Pasteboard>: the X11 CLIPBOARD selection in
    // the program.
    static Pasteboard &general() { return Shared<Pasteboard>::get(); }
};

} // namespace wendle
