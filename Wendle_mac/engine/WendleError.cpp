/*
 * Maps each WendleError case to a fixed message; the text depends on the case alone, as no case
 * carries data.
 */
#include "WendleError.h"

namespace wendle {

QString WendleError::errorDescription() const
{
    switch (case_) {
    case Case::notRecording:
        return QStringLiteral("No active recording");
    case Case::noAPIKey:
        return QStringLiteral("No API key. Open Preferences and paste your OpenAI key.");
    case Case::nothingToRetry:
        return QStringLiteral("Nothing to retry");
    case Case::recordingTooLarge:
        return QStringLiteral("Recording too large to upload: the speech service accepts files up to 25 MB. "
                              "The on-device model can transcribe it.");
    }
    // Reached only by a value outside the four enumerators, and yields an empty string.
    return {};
}

} // namespace wendle
