#pragma once

#include "core/Task.h"

#include <QCoroTask>
#include <QDBusConnection>

namespace wendle::AccessibilitySwitch {

enum class State {
    enabled,
    disabled,
    // The bus launcher did not answer within half a second (hung, or the machine under load):
    // nothing is known either way.
    noAnswer
};

// What the session's accessibility bus says of accessibility: applications publish their widgets
// only while it is enabled, so this is the program's accessibility grant. Disabled when no
// launcher is there to ask.
State state(QDBusConnection sessionBus = QDBusConnection::sessionBus());

// Whether state() is enabled.
bool isEnabled(QDBusConnection sessionBus = QDBusConnection::sessionBus());

// state(), awaited: the caller's thread goes on meanwhile, as a launcher that stalls would
// otherwise hold it for the whole half second. A cancelled token ends the wait at once, with
// CancellationError.
QCoro::Task<State> askState(QDBusConnection sessionBus, CancellationToken token);

// Turns accessibility on for the session as the desktop's own switch does: the bus's
// IsEnabled property (asked for without waiting; a question after it is answered after it),
// and GNOME's toolkit-accessibility key where its schema is installed, so the choice outlives
// the session. Reports nothing; ask askState for the outcome.
void enable(QDBusConnection sessionBus = QDBusConnection::sessionBus());

} // namespace wendle::AccessibilitySwitch
