#pragma once

#include "engine/EngineEnums.h"

#include <QString>

#include <optional>

// The engine's settings, read through the table in engine/Settings.h from the standard store at
// every call and never cached, so a change in the preferences applies from the next dictation
// on.
namespace wendle::AppSettings {

// "transcriptionMode"; absent, or naming no mode (exact match), reads as auto.
TranscriptionMode transcriptionMode();
// "transcriptionLanguageCode"; absent or empty is no language, anything else is kept as stored.
std::optional<QString> transcriptionLanguageCode();
// "localWhisperModel"; absent, or naming no size, reads as base.
LocalWhisperModel localWhisperModel();
// "vocabularyHint", trimmed of white space and line breaks; nothing when that leaves it empty.
std::optional<QString> vocabularyHint();
// "transcriptionModel" as stored, even when it names no model; absent reads as the mini model.
QString transcriptionModelID();
// "holdKey": the name of the key to hold instead of fn, for keyboards whose fn never reaches
// the system; absent, empty or not a string reads as "KEY_FN". Set in the settings file only.
QString holdKey();
// "pasteAtCursor" and "showTimerOnPill": true unless a boolean false is stored.
bool pasteAtCursor();
bool showTimerOnPill();

// "Show setup": onboarding starts again from its first step.
void resetOnboarding();
// At launch: stores "auto" under "transcriptionMode" when nothing of any type is stored.
void registerModeDefault();
// At launch: a stored cloud model that names no model becomes the mini model.
void migrateTranscriptionModel();

} // namespace wendle::AppSettings
