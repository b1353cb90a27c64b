/*
 * Declares, as inline constants shared by every file that includes it, the settings the
 * preferences bind, each pairing a key from SettingsKeys with the default value its control shows
 * while nothing is stored.
 */
#pragma once

#include "SettingBinding.h"
#include "engine/EngineEnums.h"
#include "engine/SettingsKeys.h"

// The settings the preferences bind, each with the default its controls show.
namespace wendle::PreferencesSettings {

// The four switches of the General pane's kind: two start off and two start on.
inline const BoundSetting<bool> launchAtLogin{SettingsKeys::launchAtLogin, false};
inline const BoundSetting<bool> pasteAtCursor{SettingsKeys::pasteAtCursor, true};
inline const BoundSetting<bool> playSoundOnFinish{SettingsKeys::playSoundOnFinish, false};
inline const BoundSetting<bool> showTimerOnPill{SettingsKeys::showTimerOnPill, true};

inline const BoundSetting<QString> transcriptionModel{SettingsKeys::transcriptionModel,
                                                      QStringLiteral("gpt-4o-mini-transcribe")};
inline const BoundSetting<QString> transcriptionLanguageCode{SettingsKeys::transcriptionLanguageCode, QString()};
inline const BoundSetting<TranscriptionMode> transcriptionMode{SettingsKeys::transcriptionMode,
                                                               TranscriptionMode::auto_};
inline const BoundSetting<QString> vocabularyHint{SettingsKeys::vocabularyHint, QString()};
// 0.0 means no save time; savedKeyCaption treats any value not above zero as none and shows
// "Stored in keyring".
inline const BoundSetting<double> apiKeySavedAt{SettingsKeys::apiKeySavedAt, 0.0};
inline const BoundSetting<QString> localWhisperModel{SettingsKeys::localWhisperModel, QStringLiteral("base")};
inline const BoundSetting<QString> pendingLocalWhisperModel{SettingsKeys::pendingLocalWhisperModel, QString()};

} // namespace wendle::PreferencesSettings
