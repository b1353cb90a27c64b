/*
 * Reads the engine's settings through the Settings table and turns what is stored into the values
 * the engine uses. It also makes the few writes needed at launch and when onboarding restarts. An
 * empty stored text becomes either no value or the key's default.
 */
#include "AppSettings.h"

#include "engine/Settings.h"

namespace wendle::AppSettings {

TranscriptionMode transcriptionMode()
{
    return Settings::transcriptionMode.read();
}

std::optional<QString> transcriptionLanguageCode()
{
    QString code = Settings::transcriptionLanguageCode.read();
    // An empty stored code means no language, so callers get nullopt rather than "".
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

LocalWhisperModel localWhisperModel()
{
    return Settings::localWhisperModel.read();
}

std::optional<QString> vocabularyHint()
{
    // QString::trimmed removes every Unicode white space and line break at both ends.
    const QString hint = Settings::vocabularyHint.read().trimmed();
    if (hint.isEmpty())
        return std::nullopt;
    return hint;
}

QString transcriptionModelID()
{
    return Settings::transcriptionModel.read();
}

QString holdKey()
{
    const QString name = Settings::holdKey.read().trimmed();
    // A name of only spaces, for example "  ", trims to empty and falls back to the key's default.
    return name.isEmpty() ? Settings::holdKey.defaultValue() : name;
}

bool pasteAtCursor()
{
    return Settings::pasteAtCursor.read();
}

bool showTimerOnPill()
{
    return Settings::showTimerOnPill.read();
}

void resetOnboarding()
{
    Settings::onboardingCompleted.write(false);
    Settings::onboardingStep.write(OnboardingStep::welcome);
    // The key is removed rather than set to false, so it reads as never stored.
    Settings::localFallbackPreparationStarted.remove();
}

void registerModeDefault()
{
    // Any stored value is kept, even one that names no mode.
    if (!Settings::transcriptionMode.isStored())
        Settings::transcriptionMode.write(TranscriptionMode::auto_);
}

void migrateTranscriptionModel()
{
    // Only a stored text is mended; an absent key reads as the default, which names a model.
    if (!fromRawValue<TranscriptionModel>(Settings::transcriptionModel.read()))
        Settings::transcriptionModel.write(rawValue(TranscriptionModel::mini));
}

} // namespace wendle::AppSettings
