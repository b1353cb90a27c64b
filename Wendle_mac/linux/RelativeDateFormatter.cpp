#include "RelativeDateFormatter.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace wendle {

namespace {

struct UnitStep {
    URelativeDateTimeUnit unit;
    std::int64_t seconds;
};

// Calendar units as fixed lengths: a month of 30 days and a year of 365 are what a relative
// phrase needs ("3 months ago" for anything from 90 to 119 days).
constexpr UnitStep steps[] = {
    {UDAT_REL_UNIT_YEAR, 365 * 86400}, {UDAT_REL_UNIT_MONTH, 30 * 86400}, {UDAT_REL_UNIT_WEEK, 7 * 86400},
    {UDAT_REL_UNIT_DAY, 86400},        {UDAT_REL_UNIT_HOUR, 3600},        {UDAT_REL_UNIT_MINUTE, 60},
};

// Building a formatter loads the locale's data; the views format once per row and redraw, so
// one is kept per locale. Main thread only, as every view is.
const icu::RelativeDateTimeFormatter *formatterFor(const QLocale &locale)
{
    static std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> formatters;
    // ICU takes the POSIX-style name Qt gives ("de_DE"); an unknown one falls back to root.
    const std::string name = locale.name().toStdString();
    auto found = formatters.find(name);
    if (found != formatters.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        icu::Locale(name.c_str()), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        formatter.reset();
    return formatters.emplace(name, std::move(formatter)).first->second.get();
}

} // namespace

QString formatRelativeDate(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    const std::int64_t offset = now.secsTo(date);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    std::int64_t count = offset;
    for (const UnitStep &step : steps) {
        if (std::llabs(offset) >= step.seconds) {
            unit = step.unit;
            // Truncated toward zero: 47 hours ago is "yesterday", not "2 days ago".
            count = offset / step.seconds;
            break;
        }
    }

    const icu::RelativeDateTimeFormatter *formatter = formatterFor(locale);
    if (!formatter)
        return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    // format() with a unit is the named presentation: it says "yesterday" where the locale has
    // a word for the distance, and a count with its unit otherwise.
    formatter->format(double(count), unit, text, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace wendle
