#pragma once

#include <QObject>
#include <QString>

namespace wendle {

// Where the hold key's state comes from: every keyboard that reports the key, read on the main
// thread. The key is fn (Globe) unless another is named. The source turns the keyboards'
// press, repeat and release events into one flag (the key is down while it is down on any
// keyboard) and reports each change of that flag.
class KeyEventSource : public QObject {
    Q_OBJECT

public:
    enum class Access {
        granted,
        denied,
        unknown
    };

    using QObject::QObject;

    // The key to follow, by its name in the source's own naming; false when the name names no
    // key, and the key stays as it was. Takes effect at once: after open(), the keyboards are
    // chosen again for the new key, and a hold of the old one ends.
    virtual bool setHoldKey(const QString &name) = 0;
    virtual QString holdKeyName() const = 0;

    // Whether this user may read the keyboards, whichever keys they report: granted when a
    // keyboard can be read, denied when an input device could not be opened for lack of
    // rights (and no keyboard was readable), unknown when there is no keyboard at all.
    virtual Access checkAccess() const = 0;

    // Starts reading every keyboard that reports the hold key and is not read yet, and keeps
    // watching for keyboards that appear later. False when no keyboard at all can be read
    // after the call; true even when none of the readable ones reports the hold key.
    virtual bool open() = 0;
    // Whether a keyboard that reports the hold key is being read.
    virtual bool readsHoldKey() const = 0;

Q_SIGNALS:
    // The hold key's flag changed; emitted once per change, in the order the keyboards
    // reported it.
    void holdKeyChanged(bool down);
    // The kernel dropped events of a keyboard (its buffer overflowed); the flag has been
    // brought back in line with the keyboard where the device allows it.
    void eventsLost();
    // An input device appeared, disappeared or changed its access rights: a caller whose
    // open() failed may try again.
    void devicesChanged();
};

} // namespace wendle
