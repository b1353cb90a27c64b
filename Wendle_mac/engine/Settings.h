#pragma once

#include "engine/EngineEnums.h"
#include "engine/Setting.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Every key of the settings store, declared once with its type, default and reading rule. The
// engine, AppSettings and the preference windows read and write through these, never through a
// key of their own (see Setting.h for how). A rule marked coerced keeps the store's conventional
// reading where a reader has always accepted it; all others take only their own type.
namespace wendle::Settings {

// The engine's choices. An enumeration read from a text that names no case (exact match) is
// its default; transcriptionModel is returned as stored, even when it names no model, and is
// mended at launch by AppSettings::migrateTranscriptionModel.
inline const Setting<TranscriptionMode> transcriptionMode{QStringLiteral("transcriptionMode"),
                                                          TranscriptionMode::auto_, SettingRule::coerced};
inline const Setting<QString> transcriptionModel{QStringLiteral("transcriptionModel"),
                                                 rawValue(TranscriptionModel::mini), SettingRule::coerced};
// Empty is auto-detect.
inline const Setting<QString> transcriptionLanguageCode{QStringLiteral("transcriptionLanguageCode"),
                                                        QString(), SettingRule::coerced};
inline const Setting<QString> vocabularyHint{QStringLiteral("vocabularyHint"), QString(),
                                             SettingRule::coerced};
inline const Setting<LocalWhisperModel> localWhisperModel{QStringLiteral("localWhisperModel"),
                                                          LocalWhisperModel::base, SettingRule::coerced};
// The raw value of the model being prepared to replace localWhisperModel; empty is none.
inline const Setting<QString> pendingLocalWhisperModel{QStringLiteral("pendingLocalWhisperModel"), QString()};

// Delivery. The two default-true switches take only a boolean: a text, even "false", reads as
// on. The sound follows the store's boolean reading.
inline const Setting<bool> pasteAtCursor{QStringLiteral("pasteAtCursor"), true};
inline const Setting<bool> showTimerOnPill{QStringLiteral("showTimerOnPill"), true};
inline const Setting<bool> playSoundOnFinish{QStringLiteral("playSoundOnFinish"), false,
                                             SettingRule::coerced};
inline const Setting<bool> launchAtLogin{QStringLiteral("launchAtLogin"), false};

// History, kept by RecentTranscriptStore: absent is on; anything stored follows the store's
// boolean reading. The list is data in RecentTranscript's encoding.
inline const Setting<bool> keepRecentTranscripts{QStringLiteral("keepRecentTranscripts"), true,
                                                 SettingRule::coerced};
inline const Setting<std::optional<QByteArray>> recentTranscripts{QStringLiteral("recentTranscripts"),
                                                                  std::nullopt};

// Onboarding.
inline const Setting<OnboardingStep> onboardingStep{QStringLiteral("onboardingStep"),
                                                    OnboardingStep::welcome};
inline const Setting<bool> onboardingCompleted{QStringLiteral("onboardingCompleted"), false,
                                               SettingRule::coerced};
// Written true when the on-device fallback starts preparing, removed when onboarding starts
// over; nothing reads it.
inline const Setting<bool> localFallbackPreparationStarted{QStringLiteral("localFallbackPreparationStarted"),
                                                           false};
// Seconds since 1970 of the last successful key save; 0 is none recorded.
inline const Setting<double> apiKeySavedAt{QStringLiteral("apiKeySavedAt"), 0.0};

// The evdev name of the key to hold instead of fn, for keyboards whose fn never reaches the
// system (handled in their firmware). Set in the settings file only; no window shows it.
inline const Setting<QString> holdKey{QStringLiteral("holdKey"), QStringLiteral("KEY_FN")};

} // namespace wendle::Settings
