/*
 * Picks the text shown for each failure; where the service sent a message, it wins over the fixed
 * text.
 */
#include "OpenAIKeyValidationError.h"

namespace wendle {

QString OpenAIKeyValidationError::errorDescription() const
{
    switch (case_) {
    case Case::invalidKey:
        return message_.value_or(
            QStringLiteral("OpenAI rejected this key. Copy a valid API key and try again."));
    case Case::quotaExceeded:
        return message_.value_or(
            QStringLiteral("OpenAI accepted the key, but this account can't make requests right now."));
    case Case::httpError:
        // With no message the status is shown, for example "(HTTP 404)".
        return message_.value_or(QStringLiteral("Couldn't verify the key right now (HTTP %1).").arg(status_));
    case Case::network:
        return QStringLiteral("Couldn't verify the key right now. Check your connection and try again.");
    // Only an empty message reaches the empty fallback.
    case Case::unknown:
        return message_.value_or(QString());
    // This case, and any value outside the enum, falls to the text after the switch.
    case Case::badResponse:
        break;
    }
    return QStringLiteral("Couldn't verify the key right now. Try again in a moment.");
}

} // namespace wendle
