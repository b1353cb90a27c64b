#pragma once

#include "core/KeyEventSource.h"

#include <QString>
#include <QStringList>

namespace wendle::test {

// Keyboards the test decides on: the access they grant, whether one can be read, whether one
// reports the hold key and which key names exist. press(), release() and the others report
// what a source reports, on the calling thread, as a source does from its reading.
class FakeKeyEventSource final : public KeyEventSource {
    Q_OBJECT

public:
    bool setHoldKey(const QString &name) override
    {
        holdKeyRequests << name;
        if (!knownKeys.contains(name))
            return false;
        holdKey = name;
        return true;
    }
    QString holdKeyName() const override { return holdKey; }
    Access checkAccess() const override { return access; }
    bool open() override
    {
        ++opens;
        return keyboardReadable;
    }
    bool readsHoldKey() const override { return reportsHoldKey; }

    void press() { Q_EMIT holdKeyChanged(true); }
    void release() { Q_EMIT holdKeyChanged(false); }
    void loseEvents() { Q_EMIT eventsLost(); }
    void changeDevices() { Q_EMIT devicesChanged(); }

    Access access = Access::granted;
    bool keyboardReadable = true;
    bool reportsHoldKey = true;
    QStringList knownKeys{QStringLiteral("KEY_FN"), QStringLiteral("KEY_RIGHTCTRL"),
                          QStringLiteral("KEY_CAPSLOCK")};
    QString holdKey = QStringLiteral("KEY_FN");
    QStringList holdKeyRequests;
    int opens = 0;
};

} // namespace wendle::test
