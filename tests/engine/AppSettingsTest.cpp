/*
 * Checks that each AppSettings reader and each Settings key turns whatever is stored (nothing, a
 * value of the right type, a wrong type, odd case or spacing) into a value by its own rule, and
 * that the writers, the migration and the reset leave the store as the tests expect. Each test
 * opens a test::ScopedDefaults, and the parameterless readers then see what is stored in it. Table
 * cases run in a loop that reuses one key, with SCOPED_TRACE naming the stored value so a failing
 * case can be told apart. The last test reads a hand-written JSON file through the same readers.
 */
#include "engine/AppSettings.h"
#include "engine/Settings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace wendle;
namespace Keys = wendle::Settings;

namespace {

// The stored value of one case; an invalid QVariant leaves the key absent.
void store(test::ScopedDefaults &d, const QString &key, const QVariant &value)
{
    // Removing the key on an invalid value lets the absent case read the default rather than
    // whatever an earlier case in the loop left under the same key.
    if (value.isValid())
        d->set(key, value);
    else
        d->remove(key);
}

// A default-constructed QVariant is invalid, so store() removes the key for it.
const QVariant absent;
QVariant str(const char *s)
{
    return QVariant(QString::fromUtf8(s));
}

} // namespace

TEST(AppSettings, TranscriptionModeReader)
{
    test::ScopedDefaults d;
    // Only the exact names "localOnly" and "onlineOnly" are taken; a different case ("localonly"),
    // an empty text, an integer or a boolean all read as auto_.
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
        // Each case overwrites the one before it under the same key, so one read checks exactly
        // this case's value.
        store(d, Keys::transcriptionMode.key(), stored);
        EXPECT_EQ(AppSettings::transcriptionMode(), expected);
    }
}

TEST(AppSettings, LocalWhisperModelReader)
{
    test::ScopedDefaults d;
    // Only the exact "small" and "tiny" are taken; an unknown name, a capitalised "Small", an
    // empty text or a number read as base.
    const std::vector<std::pair<QVariant, LocalWhisperModel>> cases{
        {absent, LocalWhisperModel::base},        {str("small"), LocalWhisperModel::small},
        {str("tiny"), LocalWhisperModel::tiny},   {str("large"), LocalWhisperModel::base},
        {str("Small"), LocalWhisperModel::base},  {str(""), LocalWhisperModel::base},
        {QVariant(0.5), LocalWhisperModel::base},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        store(d, Keys::localWhisperModel.key(), stored);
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
    // The language code is returned untrimmed, with an empty text or a byte array as nullopt,
    // while the vocabulary hint is trimmed at both ends, is nullopt when only whitespace is left,
    // keeps inner newlines and spaces, and turns a number into its text ("42").
    const std::vector<Case> cases{
        {Keys::transcriptionLanguageCode.key(), absent, std::nullopt},
        {Keys::transcriptionLanguageCode.key(), str(""), std::nullopt},
        {Keys::transcriptionLanguageCode.key(), str("de"), QStringLiteral("de")},
        {Keys::transcriptionLanguageCode.key(), str(" de "), QStringLiteral(" de ")},
        {Keys::transcriptionLanguageCode.key(), QVariant(QByteArray("de")), std::nullopt},
        {Keys::vocabularyHint.key(), absent, std::nullopt},
        {Keys::vocabularyHint.key(), str(" \n\t\r "), std::nullopt},
        {Keys::vocabularyHint.key(), str("  Quorvel, Wendle\n"), QStringLiteral("Quorvel, Wendle")},
        {Keys::vocabularyHint.key(), str("a\n b"), QStringLiteral("a\n b")},
        {Keys::vocabularyHint.key(), QVariant::fromValue(qint64(42)), QStringLiteral("42")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.key + u'=' + c.stored.toString()).toStdString());
        store(d, c.key, c.stored);
        // One loop serves both readers, choosing by key, since both return std::optional<QString>.
        const auto read = c.key == Keys::vocabularyHint.key() ? AppSettings::vocabularyHint()
                                                              : AppSettings::transcriptionLanguageCode();
        EXPECT_EQ(read, c.expected);
    }
}

TEST(AppSettings, TranscriptionModelIDIsReturnedAsStored)
{
    test::ScopedDefaults d;
    // Unlike the language code, a stored empty text comes back as an empty QString rather than the
    // default model name; only an absent key gives the default.
    const std::vector<std::pair<QVariant, QString>> cases{
        {absent, QStringLiteral("gpt-4o-mini-transcribe")},
        {str("gpt-4o-transcribe"), QStringLiteral("gpt-4o-transcribe")},
        {str("whisper-1"), QStringLiteral("whisper-1")},
        {str(""), QString()},
    };
    for (const auto &[stored, expected] : cases) {
        store(d, Keys::transcriptionModel.key(), stored);
        EXPECT_EQ(AppSettings::transcriptionModelID(), expected);
    }
}

TEST(AppSettings, BooleansDefaultTrueUnlessABooleanFalseIsStored)
{
    test::ScopedDefaults d;
    // Only a stored boolean false reads false; the text "false", the text "NO", the integer 0 and
    // an empty byte array all read as the default true.
    const std::vector<std::pair<QVariant, bool>> cases{
        {absent, true},
        {QVariant(false), false},
        {QVariant(true), true},
        {str("false"), true},
        {str("NO"), true},
        {QVariant::fromValue(qint64(0)), true},
        {QVariant(QByteArray()), true},
    };
    // Both keys follow the same rule, so the same cases run for each in turn.
    for (const QString &key : {Keys::pasteAtCursor.key(), Keys::showTimerOnPill.key()}) {
        for (const auto &[stored, expected] : cases) {
            SCOPED_TRACE((key + u'=' + stored.toString()).toStdString());
            store(d, key, stored);
            EXPECT_EQ(key == Keys::pasteAtCursor.key() ? AppSettings::pasteAtCursor()
                                                       : AppSettings::showTimerOnPill(),
                      expected);
        }
    }
}

TEST(AppSettings, RegisterModeDefaultWritesOnlyWhenNothingIsStored)
{
    test::ScopedDefaults d;
    // With nothing stored, the default "auto" is written as text.
    AppSettings::registerModeDefault();
    EXPECT_EQ(d->object(Keys::transcriptionMode.key()), str("auto"));

    // A stored value of the wrong type counts as present: the integer 7 is left in place even
    // though the reader maps it to auto_.
    d->set(Keys::transcriptionMode.key(), qint64(7));
    AppSettings::registerModeDefault();
    EXPECT_EQ(d->object(Keys::transcriptionMode.key()), QVariant::fromValue(qint64(7)));
    EXPECT_EQ(AppSettings::transcriptionMode(), TranscriptionMode::auto_);

    d->set(Keys::transcriptionMode.key(), str("localOnly"));
    AppSettings::registerModeDefault();
    EXPECT_EQ(d->object(Keys::transcriptionMode.key()), str("localOnly"));
}

TEST(AppSettings, MigrateTranscriptionModel)
{
    test::ScopedDefaults d;
    // Migration replaces "whisper-1" and an empty text with "gpt-4o-mini-transcribe", keeps any
    // other name, and writes nothing when the key is absent.
    const std::vector<std::pair<QVariant, QVariant>> cases{
        {absent, absent},
        {str("whisper-1"), str("gpt-4o-mini-transcribe")},
        {str(""), str("gpt-4o-mini-transcribe")},
        {str("gpt-4o-transcribe"), str("gpt-4o-transcribe")},
        {str("gpt-4o-mini-transcribe"), str("gpt-4o-mini-transcribe")},
    };
    for (const auto &[stored, after] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        store(d, Keys::transcriptionModel.key(), stored);
        AppSettings::migrateTranscriptionModel();
        EXPECT_EQ(d->object(Keys::transcriptionModel.key()), after);
    }
}

TEST(AppSettings, ResetOnboarding)
{
    test::ScopedDefaults d;
    d->set(Keys::onboardingCompleted.key(), true);
    d->set(Keys::onboardingStep.key(), str("apiKey"));
    d->set(Keys::localFallbackPreparationStarted.key(), true);
    // The reset sets onboardingCompleted to false and the step to "welcome", and removes
    // localFallbackPreparationStarted rather than writing false to it.
    AppSettings::resetOnboarding();
    EXPECT_EQ(d->object(Keys::onboardingCompleted.key()), QVariant(false));
    EXPECT_EQ(d->object(Keys::onboardingStep.key()), str("welcome"));
    EXPECT_FALSE(d->contains(Keys::localFallbackPreparationStarted.key()));
}

// The keys the windows bind: each reads by its own rule, and a write stores the setting's type.
TEST(AppSettings, SettingsTableReadsEachKeyByItsRule)
{
    test::ScopedDefaults d;
    struct Case {
        QString key;
        QVariant stored;
        std::function<QVariant()> read;
        QVariant expected;
    };
    // The closure holds a reference to a namespace-scope Setting, so the reference still refers to
    // it when the loop calls the closure later.
    const auto readBool = [](const Setting<bool> &s) { return [&s] { return QVariant(s.read()); }; };
    const auto step = [] { return QVariant(rawValue(Keys::onboardingStep.read())); };
    const auto savedAt = [] { return QVariant(Keys::apiKeySavedAt.read()); };
    // These keys differ from the AppSettings booleans: launchAtLogin defaults to false and takes
    // only a boolean true, playSoundOnFinish converts "yes" to true and 0 to false,
    // keepRecentTranscripts reads "no" and the byte array "1" as false, onboardingStep takes only
    // a step name in its exact case, and apiKeySavedAt takes any number (integer 7 reads 7.0) but
    // not the text "7".
    const std::vector<Case> cases{
        {Keys::launchAtLogin.key(), absent, readBool(Keys::launchAtLogin), false},
        {Keys::launchAtLogin.key(), str("true"), readBool(Keys::launchAtLogin), false},
        {Keys::launchAtLogin.key(), true, readBool(Keys::launchAtLogin), true},
        {Keys::playSoundOnFinish.key(), str("yes"), readBool(Keys::playSoundOnFinish), true},
        {Keys::playSoundOnFinish.key(), QVariant::fromValue(qint64(0)), readBool(Keys::playSoundOnFinish),
         false},
        {Keys::keepRecentTranscripts.key(), absent, readBool(Keys::keepRecentTranscripts), true},
        {Keys::keepRecentTranscripts.key(), str("no"), readBool(Keys::keepRecentTranscripts), false},
        {Keys::keepRecentTranscripts.key(), QVariant(QByteArray("1")), readBool(Keys::keepRecentTranscripts),
         false},
        {Keys::onboardingStep.key(), absent, step, str("welcome")},
        {Keys::onboardingStep.key(), str("apiKey"), step, str("apiKey")},
        {Keys::onboardingStep.key(), str("ApiKey"), step, str("welcome")},
        {Keys::onboardingStep.key(), QVariant::fromValue(qint64(3)), step, str("welcome")},
        {Keys::apiKeySavedAt.key(), absent, savedAt, 0.0},
        {Keys::apiKeySavedAt.key(), 1.5e9, savedAt, 1.5e9},
        {Keys::apiKeySavedAt.key(), QVariant::fromValue(qint64(7)), savedAt, 7.0},
        {Keys::apiKeySavedAt.key(), str("7"), savedAt, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.key + u'=' + c.stored.toString()).toStdString());
        store(d, c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected);
    }

    // A step is written as its name in text, and writing nullopt removes the key instead of
    // storing an empty value.
    Keys::onboardingStep.write(*d, OnboardingStep::permissions);
    EXPECT_EQ(d->object(Keys::onboardingStep.key()), str("permissions"));
    Keys::recentTranscripts.write(*d, std::nullopt);
    EXPECT_FALSE(d->contains(Keys::recentTranscripts.key()));
}

TEST(AppSettings, SettingChangeFollowsOnlyItsKey)
{
    test::ScopedDefaults d;
    QObject context;
    int changes = 0;
    // The callback follows pasteAtCursor alone: a write to showTimerOnPill does not fire it, and a
    // second write of the same value fires nothing because the stored value does not change, so
    // two writes count one change.
    Keys::pasteAtCursor.onChange(*d, &context, [&] { ++changes; });
    Keys::showTimerOnPill.write(*d, false);
    EXPECT_EQ(changes, 0);
    Keys::pasteAtCursor.write(*d, false);
    Keys::pasteAtCursor.write(*d, false);
    EXPECT_EQ(changes, 1);
}

// What a person writes by hand in the settings file, each setting reading it by its own rule:
// a plain value of the setting's type is that value; one it does not take is its default.
TEST(AppSettings, HandWrittenEntriesOfTheSettingsFile)
{
    // The file holds the settings under a "values" object, and ScopedDefaults(path) loads it as
    // the store the readers use.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("defaults.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"values": {
        "holdKey": "KEY_RIGHTCTRL",
        "transcriptionMode": "localOnly",
        "localWhisperModel": "small",
        "transcriptionLanguageCode": "de",
        "vocabularyHint": "  Wendle, Qt\n",
        "transcriptionModel": "gpt-4o-transcribe",
        "pasteAtCursor": false,
        "showTimerOnPill": "false",
        "playSoundOnFinish": 1,
        "keepRecentTranscripts": false,
        "apiKeySavedAt": 1700000000,
        "onboardingCompleted": true,
        "onboardingStep": "apiKey"
    }})");
    file.close();
    test::ScopedDefaults d(path);

    EXPECT_EQ(AppSettings::holdKey(), QStringLiteral("KEY_RIGHTCTRL"));
    EXPECT_EQ(AppSettings::transcriptionMode(), TranscriptionMode::localOnly);
    EXPECT_EQ(AppSettings::localWhisperModel(), LocalWhisperModel::small);
    EXPECT_EQ(AppSettings::transcriptionLanguageCode(), QStringLiteral("de"));
    EXPECT_EQ(AppSettings::vocabularyHint(), QStringLiteral("Wendle, Qt"));
    EXPECT_EQ(AppSettings::transcriptionModelID(), QStringLiteral("gpt-4o-transcribe"));
    EXPECT_FALSE(AppSettings::pasteAtCursor());
    // A JSON string is not a boolean, so even "false" reads as the default true.
    EXPECT_TRUE(AppSettings::showTimerOnPill()) << "a text, even \"false\", is no boolean";
    // The JSON number 1 converts to true, as a stored number does for this key.
    EXPECT_TRUE(Keys::playSoundOnFinish.read()) << "read as the store reads a number";
    EXPECT_FALSE(Keys::keepRecentTranscripts.read());
    // The whole number 1700000000 is read as the double 1.7e9.
    EXPECT_EQ(Keys::apiKeySavedAt.read(), 1.7e9) << "a whole number for a number setting";
    EXPECT_TRUE(Keys::onboardingCompleted.read());
    EXPECT_EQ(Keys::onboardingStep.read(), OnboardingStep::apiKey);
}
