#include "engine/AppSettings.h"
#include "engine/SettingsKeys.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace wendle;
namespace Keys = wendle::SettingsKeys;

namespace {

// The stored value of one case; an invalid QVariant leaves the key absent.
void store(test::ScopedDefaults &d, const QString &key, const QVariant &value)
{
    if (value.isValid())
        d->set(key, value);
    else
        d->remove(key);
}

const QVariant absent;
QVariant str(const char *s) { return QVariant(QString::fromUtf8(s)); }

} // namespace

TEST(AppSettings, TranscriptionModeReader)
{
    test::ScopedDefaults d;
    const std::vector<std::pair<QVariant, TranscriptionMode>> cases{
        {absent, TranscriptionMode::auto_},
        {str("localOnly"), TranscriptionMode::localOnly},
        {str("onlineOnly"), TranscriptionMode::onlineOnly},
        {str("localonly"), TranscriptionMode::auto_},
        {str(""), TranscriptionMode::auto_},
        {QVariant::fromValue(qint64(2)), TranscriptionMode::auto_},
        {QVariant(true), TranscriptionMode::auto_},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        store(d, Keys::transcriptionMode, stored);
        EXPECT_EQ(AppSettings::transcriptionMode(), expected);
    }
}

TEST(AppSettings, LocalWhisperModelReader)
{
    test::ScopedDefaults d;
    const std::vector<std::pair<QVariant, LocalWhisperModel>> cases{
        {absent, LocalWhisperModel::base},
        {str("small"), LocalWhisperModel::small},
        {str("tiny"), LocalWhisperModel::tiny},
        {str("large"), LocalWhisperModel::base},
        {str("Small"), LocalWhisperModel::base},
        {str(""), LocalWhisperModel::base},
        {QVariant(0.5), LocalWhisperModel::base},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        store(d, Keys::localWhisperModel, stored);
        EXPECT_EQ(AppSettings::localWhisperModel(), expected);
    }
}

TEST(AppSettings, OptionalStringReaders)
{
    test::ScopedDefaults d;
    struct Case {
        QString key;
        QVariant stored;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {Keys::transcriptionLanguageCode, absent, std::nullopt},
        {Keys::transcriptionLanguageCode, str(""), std::nullopt},
        {Keys::transcriptionLanguageCode, str("de"), QStringLiteral("de")},
        {Keys::transcriptionLanguageCode, str(" de "), QStringLiteral(" de ")},
        {Keys::transcriptionLanguageCode, QVariant(QByteArray("de")), std::nullopt},
        {Keys::vocabularyHint, absent, std::nullopt},
        {Keys::vocabularyHint, str(" \n\t\r "), std::nullopt},
        {Keys::vocabularyHint, str("  Quorvel, Wendle\n"), QStringLiteral("Quorvel, Wendle")},
        {Keys::vocabularyHint, str("a\n b"), QStringLiteral("a\n b")},
        {Keys::vocabularyHint, QVariant::fromValue(qint64(42)), QStringLiteral("42")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.key + u'=' + c.stored.toString()).toStdString());
        store(d, c.key, c.stored);
        const auto read = c.key == Keys::vocabularyHint ? AppSettings::vocabularyHint()
                                                        : AppSettings::transcriptionLanguageCode();
        EXPECT_EQ(read, c.expected);
    }
}

TEST(AppSettings, TranscriptionModelIDIsReturnedAsStored)
{
    test::ScopedDefaults d;
    const std::vector<std::pair<QVariant, QString>> cases{
        {absent, QStringLiteral("gpt-4o-mini-transcribe")},
        {str("gpt-4o-transcribe"), QStringLiteral("gpt-4o-transcribe")},
        {str("whisper-1"), QStringLiteral("whisper-1")},
        {str(""), QString()},
    };
    for (const auto &[stored, expected] : cases) {
        store(d, Keys::transcriptionModel, stored);
        EXPECT_EQ(AppSettings::transcriptionModelID(), expected);
    }
}

TEST(AppSettings, BooleansDefaultTrueUnlessABooleanFalseIsStored)
{
    test::ScopedDefaults d;
    const std::vector<std::pair<QVariant, bool>> cases{
        {absent, true},
        {QVariant(false), false},
        {QVariant(true), true},
        {str("false"), true},
        {str("NO"), true},
        {QVariant::fromValue(qint64(0)), true},
        {QVariant(QByteArray()), true},
    };
    for (const QString &key : {Keys::pasteAtCursor, Keys::showTimerOnPill}) {
        for (const auto &[stored, expected] : cases) {
            SCOPED_TRACE((key + u'=' + stored.toString()).toStdString());
            store(d, key, stored);
            EXPECT_EQ(key == Keys::pasteAtCursor ? AppSettings::pasteAtCursor()
                                                 : AppSettings::showTimerOnPill(),
                      expected);
        }
    }
}

TEST(AppSettings, RegisterModeDefaultWritesOnlyWhenNothingIsStored)
{
    test::ScopedDefaults d;
    AppSettings::registerModeDefault();
    EXPECT_EQ(d->object(Keys::transcriptionMode), str("auto"));

    d->set(Keys::transcriptionMode, qint64(7));
    AppSettings::registerModeDefault();
    EXPECT_EQ(d->object(Keys::transcriptionMode), QVariant::fromValue(qint64(7)));
    EXPECT_EQ(AppSettings::transcriptionMode(), TranscriptionMode::auto_);

    d->set(Keys::transcriptionMode, str("localOnly"));
    AppSettings::registerModeDefault();
    EXPECT_EQ(d->object(Keys::transcriptionMode), str("localOnly"));
}

TEST(AppSettings, MigrateTranscriptionModel)
{
    test::ScopedDefaults d;
    const std::vector<std::pair<QVariant, QVariant>> cases{
        {absent, absent},
        {str("whisper-1"), str("gpt-4o-mini-transcribe")},
        {str(""), str("gpt-4o-mini-transcribe")},
        {str("gpt-4o-transcribe"), str("gpt-4o-transcribe")},
        {str("gpt-4o-mini-transcribe"), str("gpt-4o-mini-transcribe")},
    };
    for (const auto &[stored, after] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        store(d, Keys::transcriptionModel, stored);
        AppSettings::migrateTranscriptionModel();
        EXPECT_EQ(d->object(Keys::transcriptionModel), after);
    }
}

TEST(AppSettings, ResetOnboarding)
{
    test::ScopedDefaults d;
    d->set(Keys::onboardingCompleted, true);
    d->set(Keys::onboardingStep, str("apiKey"));
    d->set(Keys::localFallbackPreparationStarted, true);
    AppSettings::resetOnboarding();
    EXPECT_EQ(d->object(Keys::onboardingCompleted), QVariant(false));
    EXPECT_EQ(d->object(Keys::onboardingStep), str("welcome"));
    EXPECT_FALSE(d->contains(Keys::localFallbackPreparationStarted));
}
