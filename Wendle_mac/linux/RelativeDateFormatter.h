#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace wendle {

// "2 minutes ago", "yesterday", "vor 2 Minuten": how far a moment lies from now, in words of
// the locale, with unit names written out, and a word where the locale has one ("now",
// "yesterday", "tomorrow") in place of a count. The wording is ICU's; the unit is the largest
// whose count is at least one (seconds under a minute, minutes under an hour, hours under a
// day, days under a week, weeks under a month, months under a year, then years).
QString formatRelativeDate(const QDateTime &date, const QDateTime &now, const QLocale &locale = QLocale());

} // namespace wendle
