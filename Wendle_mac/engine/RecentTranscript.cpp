/*
 * Turns kept transcripts to and from JSON, and the whole list to and from bytes. Dates are stored
 * as seconds from a fixed reference date. Ids must be in one exact text form. When the list is
 * read, each bad record is counted and left out on its own.
 */
#include "RecentTranscript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

const QDateTime &referenceDate()
{
    // A function-local static, so it is built once, on first use.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// Dates are kept to the millisecond, the precision of QDateTime; a stored value further than
// this from the reference date is no date a record can have.
constexpr double maxStoredSeconds = 1e11;

double secondsSinceReference(const QDateTime &date)
{
    // Whole milliseconds over 1000: a date 90 s after the reference gives 90000 ms and 90.0.
    // Earlier dates give negative values.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

std::optional<QDateTime> dateFromSeconds(double seconds)
{
    // NaN, infinities and out-of-range values fail before the conversion to milliseconds, so
    // llround never sees them.
    if (!std::isfinite(seconds) || std::abs(seconds) > maxStoredSeconds)
        return std::nullopt;
    // Rounded to the nearest millisecond: 12.25 gives 12250 ms.
    return referenceDate().addMSecs(std::llround(seconds * 1000.0));
}

// The one textual form a stored id may take: 8-4-4-4-12 hexadecimal digits, either case, no
// braces.
std::optional<QUuid> uuidFromString(const QString &text)
{
    static const QRegularExpression form(
        u"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"_s);
    // The pattern rejects braced and other forms before QUuid parses the text.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

} // namespace

QJsonObject RecentTranscript::toJson() const
{
    QJsonObject json;
    // Without braces and in upper case, the same form uuidFromString accepts, so an id survives a
    // round trip.
    json[u"id"] = id.toString(QUuid::WithoutBraces).toUpper();
    json[u"text"] = text;
    json[u"createdAt"] = secondsSinceReference(createdAt);
    json[u"engine"] = rawValue(engine);
    if (languageCode)
        json[u"languageCode"] = *languageCode;
    return json;
}

std::optional<RecentTranscript> RecentTranscript::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // A missing member reads as undefined and fails the type checks below.
    const QJsonValue id = object[u"id"];
    const QJsonValue text = object[u"text"];
    const QJsonValue createdAt = object[u"createdAt"];
    const QJsonValue engine = object[u"engine"];
    const QJsonValue languageCode = object[u"languageCode"];
    if (!id.isString() || !text.isString() || !createdAt.isDouble() || !engine.isString())
        return std::nullopt;
    // An absent or null languageCode is allowed and means none; any other non-string rejects the
    // record.
    if (!languageCode.isUndefined() && !languageCode.isNull() && !languageCode.isString())
        return std::nullopt;

    RecentTranscript record;
    const auto uuid = uuidFromString(id.toString());
    const auto date = dateFromSeconds(createdAt.toDouble());
    const auto producer = fromRawValue<RecentTranscriptEngine>(engine.toString());
    // All three conversions must succeed before any field is set.
    if (!uuid || !date || !producer)
        return std::nullopt;
    record.id = *uuid;
    record.text = text.toString();
    record.createdAt = *date;
    record.engine = *producer;
    if (languageCode.isString())
        record.languageCode = languageCode.toString();
    return record;
}

QByteArray encodeRecentTranscripts(const QList<RecentTranscript> &records)
{
    QJsonArray array;
    for (const RecentTranscript &record : records)
        array.append(record.toJson());
    // An empty list gives an empty array.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<DecodedRecentTranscripts> decodeRecentTranscripts(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // An array with no elements still decodes: no records, unreadable 0.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    DecodedRecentTranscripts decoded;
    for (const QJsonValue &item : document.array()) {
        // Each element is judged alone: [good, 5, good] gives two records and unreadable 1.
        if (auto record = RecentTranscript::fromJson(item))
            decoded.records.append(std::move(*record));
        else
            ++decoded.unreadable;
    }
    return decoded;
}

} // namespace wendle
