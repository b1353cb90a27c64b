#pragma once

#include "engine/EngineEnums.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace wendle {

// The engine that produced a kept transcript.
enum class RecentTranscriptEngine {
    openAI,
    local
};

template <>
struct EnumTable<RecentTranscriptEngine> {
    static constexpr std::array<std::pair<RecentTranscriptEngine, std::string_view>, 2> entries{{
        {RecentTranscriptEngine::openAI, "openAI"},
        {RecentTranscriptEngine::local, "local"},
    }};
};

// One kept transcript. Stored as a JSON object with the members "id" (the UUID, upper case),
// "text", "createdAt" (seconds since 2001-01-01 00:00:00 UTC, with fraction), "engine" (its raw
// value) and "languageCode" (only when there is one).
struct RecentTranscript {
    QUuid id;
    QString text;
    QDateTime createdAt;
    RecentTranscriptEngine engine = RecentTranscriptEngine::openAI;
    std::optional<QString> languageCode;

    bool operator==(const RecentTranscript &) const = default;

    QJsonObject toJson() const;
    // Nothing when a member is missing or of the wrong type, the id is no UUID, or the engine
    // is none of the two. Unknown members are ignored; a null "languageCode" reads as none.
    static std::optional<RecentTranscript> fromJson(const QJsonValue &json);
};

// The stored list: the UTF-8 bytes of one compact JSON array, in list order.
QByteArray encodeRecentTranscripts(const QList<RecentTranscript> &records);

struct DecodedRecentTranscripts {
    QList<RecentTranscript> records; // the readable records, in stored order
    int unreadable = 0; // records left out
};
// Nothing when the bytes are no JSON array.
std::optional<DecodedRecentTranscripts> decodeRecentTranscripts(const QByteArray &data);

} // namespace wendle
