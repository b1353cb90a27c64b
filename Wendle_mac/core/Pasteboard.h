#pragma once

#include "Shared.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace wendle {

// One format of the clipboard's contents with a copy of its bytes.
struct PasteboardFormat {
    QString type;
    QByteArray data;
    friend bool operator==(const PasteboardFormat &, const PasteboardFormat &) = default;
};

// What the clipboard held at one moment: every format whose data could be read, in the order
// its owner offered them. The X11 clipboard holds a single item, so one ordered list is all of
// it; an empty list means there was nothing to put back.
using PasteboardSnapshot = QList<PasteboardFormat>;

// Whether the snapshot holds a format of that type: an owner may list a type twice.
inline bool holdsType(const PasteboardSnapshot &snapshot, const QString &type)
{
    for (const PasteboardFormat &format : snapshot)
        if (format.type == type)
            return true;
    return false;
}

// The system clipboard as text delivery uses it.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // A number that changes whenever anyone writes to the clipboard, ourselves included.
    virtual qint64 changeCount() = 0;
    // Copies of the current contents. Bounded in time: a format whose owner does not answer
    // is left out rather than waited for.
    virtual PasteboardSnapshot snapshot() = 0;
    // Replaces the contents with text as a plain string.
    virtual void writeText(const QString &text) = 0;
    // Replaces the contents with the snapshot's formats, in order.
    virtual void restore(const PasteboardSnapshot &snapshot) = 0;

    // The clipboard the windows copy to, Shared<Pasteboard>: the X11 CLIPBOARD selection in
    // the program.
    static Pasteboard &general() { return Shared<Pasteboard>::get(); }
};

} // namespace wendle
