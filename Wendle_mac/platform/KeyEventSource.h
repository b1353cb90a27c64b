#pragma once

#include <QObject>

namespace wendle {

// Where the fn (Globe) key's state comes from: every keyboard that reports the key, read on
// the main thread. The source turns the keyboards' press, repeat and release events into one
// flag (fn is down while it is down on any keyboard) and reports each change of that flag.
class KeyEventSource : public QObject {
    Q_OBJECT

public:
    enum class Access { granted, denied, unknown };

    using QObject::QObject;

    // Whether this user may read the keyboards: granted when a keyboard that reports fn can be
    // read, denied when an input device could not be opened for lack of rights (and none was
    // readable), unknown when there is no such device at all.
    virtual Access checkAccess() const = 0;

    // Starts reading every keyboard that reports fn and is not read yet, and keeps watching for
    // keyboards that appear later. False when no keyboard is being read after the call.
    virtual bool open() = 0;

Q_SIGNALS:
    // The fn flag changed; emitted once per change, in the order the keyboards reported it.
    void fnChanged(bool down);
    // The kernel dropped events of a keyboard (its buffer overflowed); the flag has been
    // brought back in line with the keyboard where the device allows it.
    void eventsLost();
    // An input device appeared, disappeared or changed its access rights: a caller whose
    // open() failed may try again.
    void devicesChanged();
};

} // namespace wendle
