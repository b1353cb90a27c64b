/*
 * Turns each recording failure case into the message shown to the user, adding the recorder's
 * detail text for couldNotStart and interrupted when one is known.
 */
#include "RecordingError.h"

namespace wendle {

QString RecordingError::errorDescription() const
{
    switch (case_) {
    case Case::couldNotStart:
        if (!missing_.isEmpty())
            return QStringLiteral("Recording failed to start: ") + missing_;
        return QStringLiteral("Recording failed to start");
    case Case::notRecording:
        return QStringLiteral("No active recording");
    case Case::permissionDenied:
        return QStringLiteral("Microphone access denied. Enable it in System Settings.");
    case Case::interrupted:
        if (!missing_.isEmpty())
            return QStringLiteral("Recording cut off: ") + missing_;
        return QStringLiteral("Recording cut off");
    }
    // Reached only if case_ holds a value outside the enumeration; the message is then empty.
    return {};
}

} // namespace wendle
