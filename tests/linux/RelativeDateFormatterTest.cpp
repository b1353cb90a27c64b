/*
 * Checks formatRelativeDate against fixed offsets from one moment, each case giving the expected
 * English (United States) and German (Germany) text, so one table covers both locales' wording.
 */
#include "linux/RelativeDateFormatter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace wendle {
namespace {

struct Case {
    qint64 secondsFromNow;
    QString english;
    QString german;
};

// The largest unit whose count is at least one, counts truncated, and the locale's word where
// it has one.
TEST(RelativeDateFormatter, NamedPresentationWithUnitsWrittenOut)
{
    // A fixed UTC instant keeps the expected texts independent of the real clock and the machine's
    // time zone.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    // Truncation shows in these pairs: 3 hours 59 minutes gives 3 hours, 47 hours gives yesterday,
    // and for two days back only German has a word of its own.
    const std::vector<Case> cases{
        {0, u"now"_s, u"jetzt"_s},
        {-1, u"1 second ago"_s, u"vor 1 Sekunde"_s},
        {-59, u"59 seconds ago"_s, u"vor 59 Sekunden"_s},
        {-60, u"1 minute ago"_s, u"vor 1 Minute"_s},
        {-150, u"2 minutes ago"_s, u"vor 2 Minuten"_s},
        {-3 * 3600 - 59 * 60, u"3 hours ago"_s, u"vor 3 Stunden"_s},
        {-86400, u"yesterday"_s, u"gestern"_s},
        {-47 * 3600, u"yesterday"_s, u"gestern"_s},
        {-2 * 86400, u"2 days ago"_s, u"vorgestern"_s},
        {-8 * 86400, u"last week"_s, u"letzte Woche"_s},
        {-21 * 86400, u"3 weeks ago"_s, u"vor 3 Wochen"_s},
        {-65 * 86400, u"2 months ago"_s, u"vor 2 Monaten"_s},
        {-400 * 86400, u"last year"_s, u"letztes Jahr"_s},
        {120, u"in 2 minutes"_s, u"in 2 Minuten"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondsFromNow);
        const QDateTime date = now.addSecs(c.secondsFromNow);
        EXPECT_EQ(formatRelativeDate(date, now, QLocale(QLocale::English, QLocale::UnitedStates)), c.english);
        EXPECT_EQ(formatRelativeDate(date, now, QLocale(QLocale::German, QLocale::Germany)), c.german);
    }
}

} // namespace
} // namespace wendle
