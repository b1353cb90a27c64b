#include "AppSettings.h"

#include "engine/SettingsKeys.h"
#include "platform/UserDefaults.h"

namespace wendle::AppSettings {

namespace {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

template <typename E>
E readEnum(const QString &key, E fallback)
{
    const QString stored = defaults().string(key).value_or(rawValue(fallback));
    return fromRawValue<E>(stored).value_or(fallback);
}

} // namespace

TranscriptionMode transcriptionMode()
{
    return readEnum(SettingsKeys::transcriptionMode, TranscriptionMode::auto_);
}

std::optional<QString> transcriptionLanguageCode()
{
    auto code = defaults().string(SettingsKeys::transcriptionLanguageCode);
    if (!code || code->isEmpty())
        return std::nullopt;
    return code;
}

LocalWhisperModel localWhisperModel()
{
    return readEnum(SettingsKeys::localWhisperModel, LocalWhisperModel::base);
}

std::optional<QString> vocabularyHint()
{
    // QString::trimmed removes every Unicode white space and line break at both ends.
    const QString hint = defaults().string(SettingsKeys::vocabularyHint).value_or(QString()).trimmed();
    if (hint.isEmpty())
        return std::nullopt;
    return hint;
}

QString transcriptionModelID()
{
    return defaults().string(SettingsKeys::transcriptionModel).value_or(rawValue(TranscriptionModel::mini));
}

bool boolDefaultTrue(const QString &key)
{
    const QVariant value = defaults().object(key);
    if (value.typeId() != QMetaType::Bool)
        return true;
    return value.toBool();
}

bool pasteAtCursor()
{
    return boolDefaultTrue(SettingsKeys::pasteAtCursor);
}

bool showTimerOnPill()
{
    return boolDefaultTrue(SettingsKeys::showTimerOnPill);
}

void resetOnboarding()
{
    defaults().set(SettingsKeys::onboardingCompleted, false);
    defaults().set(SettingsKeys::onboardingStep, rawValue(OnboardingStep::welcome));
    defaults().remove(SettingsKeys::localFallbackPreparationStarted);
}

void registerModeDefault()
{
    if (!defaults().contains(SettingsKeys::transcriptionMode))
        defaults().set(SettingsKeys::transcriptionMode, rawValue(TranscriptionMode::auto_));
}

void migrateTranscriptionModel()
{
    const auto stored = defaults().string(SettingsKeys::transcriptionModel);
    if (stored && !fromRawValue<TranscriptionModel>(*stored))
        defaults().set(SettingsKeys::transcriptionModel, rawValue(TranscriptionModel::mini));
}

} // namespace wendle::AppSettings
