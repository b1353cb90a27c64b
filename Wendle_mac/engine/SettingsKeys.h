#pragma once

#include <QString>

// The settings keys, shared by the engine and the windows that bind them. Each key's type and
// default sit beside it; AppSettings reads the engine's keys with their tolerance.
namespace wendle::SettingsKeys {

inline const QString transcriptionMode = QStringLiteral("transcriptionMode");        // string, "auto"
inline const QString transcriptionModel = QStringLiteral("transcriptionModel");      // string, "gpt-4o-mini-transcribe"
inline const QString transcriptionLanguageCode = QStringLiteral("transcriptionLanguageCode"); // string, "" = auto-detect
inline const QString vocabularyHint = QStringLiteral("vocabularyHint");              // string, ""
inline const QString localWhisperModel = QStringLiteral("localWhisperModel");        // string, "base"
inline const QString pendingLocalWhisperModel = QStringLiteral("pendingLocalWhisperModel"); // string, ""
inline const QString pasteAtCursor = QStringLiteral("pasteAtCursor");                // bool, true
inline const QString showTimerOnPill = QStringLiteral("showTimerOnPill");            // bool, true
inline const QString playSoundOnFinish = QStringLiteral("playSoundOnFinish");        // bool, false
inline const QString launchAtLogin = QStringLiteral("launchAtLogin");                // bool, false
inline const QString keepRecentTranscripts = QStringLiteral("keepRecentTranscripts"); // bool, true
inline const QString recentTranscripts = QStringLiteral("recentTranscripts");        // data, absent = none
inline const QString onboardingStep = QStringLiteral("onboardingStep");              // string, "welcome"
inline const QString onboardingCompleted = QStringLiteral("onboardingCompleted");    // bool, false
inline const QString localFallbackPreparationStarted = QStringLiteral("localFallbackPreparationStarted"); // bool, absent
inline const QString apiKeySavedAt = QStringLiteral("apiKeySavedAt");                // double, seconds since 1970, 0

} // namespace wendle::SettingsKeys
