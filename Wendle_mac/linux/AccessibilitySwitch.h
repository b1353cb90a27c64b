#pragma once

#include <QDBusConnection>

namespace wendle::AccessibilitySwitch {

// Whether the session's accessibility bus says accessibility is enabled: applications publish
// their widgets only then, so this is the program's accessibility grant. False when the bus
// launcher does not answer within half a second.
bool isEnabled(QDBusConnection sessionBus = QDBusConnection::sessionBus());

// Turns accessibility on for the session as the desktop's own switch does: the bus's
// IsEnabled property now, and GNOME's toolkit-accessibility key where its schema is installed,
// so the choice outlives the session. Reports nothing; ask isEnabled for the outcome.
void enable(QDBusConnection sessionBus = QDBusConnection::sessionBus());

} // namespace wendle::AccessibilitySwitch
