/*
 * Turns each TranscriptionError case into text for the user. For key and quota failures, a service
 * message replaces the default wording. For HTTP failures, it is appended after the status.
 */
#include "TranscriptionError.h"

namespace wendle {

QString TranscriptionError::errorDescription() const
{
    switch (case_) {
    case Case::invalidKey:
        return message_.value_or(QStringLiteral("OpenAI rejected the API key. Update it in Preferences."));
    case Case::quotaExceeded:
        return message_.value_or(
            QStringLiteral("OpenAI rejected the request for quota reasons. Check your account status."));
    case Case::httpError:
        if (message_)
            return QStringLiteral("Transcription failed (%1): ").arg(status_) + *message_;
        return QStringLiteral("Transcription failed (HTTP %1)").arg(status_);
    case Case::badResponse:
        break;
    }
    // badResponse and any value outside the enum end here, with this fixed wording.
    return QStringLiteral("Transcription failed: malformed response");
}

} // namespace wendle
