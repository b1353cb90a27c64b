/*
 * Tests the local transcriber against a scripted recognizer that records the path and options it
 * is given and answers after a delay of virtual time. A helper runs one transcription in a
 * coroutine, advances the fake clock and spins the event loop until the coroutine ends, then
 * returns its text or rethrows its failure. The tests check the fixed recognition options, how
 * result texts are joined, trimmed and counted, and the begin and done log lines. They also check
 * that a recognizer error reaches the caller with only the begin line logged.
 */
#include "engine/LocalTranscriber.h"

#include "core/Logging.h"
#include "core/Task.h"

#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/ScopedLocale.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace wendle;
using namespace std::chrono_literals;

namespace {

// Answers with the given texts (or failure) after `delay` of virtual time; keeps what it was
// asked.
class ScriptedRecognizer final : public SpeechRecognizer {
public:
    // The path and options are recorded before the sleep, so they are kept even when the call then
    // fails. The sleep goes through wendle::sleep, so only the fake clock ends it.
    QCoro::Task<std::vector<RecognitionResult>> transcribe(QString audioPath,
                                                           RecognitionOptions given) override
    {
        paths.push_back(audioPath);
        options.push_back(given);
        // Named (GCC 12, see Task.h).
        auto sleeping = wendle::sleep(delay, {});
        co_await std::move(sleeping);
        if (failure)
            throw GenericError(*failure);
        // Each text becomes one result in order. An empty texts list gives no results at all.
        std::vector<RecognitionResult> results;
        for (const QString &text : texts)
            results.push_back({text});
        co_return results;
    }

    QStringList texts;
    std::optional<QString> failure;
    std::chrono::milliseconds delay{0};
    QStringList paths;
    std::vector<RecognitionOptions> options;
};

// Runs one transcription to its end over virtual time. by must be at least the recognizer's delay,
// or the coroutine never finishes.
QString transcribeAdvancing(
    LocalTranscriber &transcriber, test::FakeClock &clock, std::chrono::milliseconds by,
    const QUrl &file = QUrl::fromLocalFile(QStringLiteral("/run/user/1000/wendle/rec-1.m4a")))
{
    QString text;
    std::exception_ptr failure;
    bool done = false;
    // The lambda captures locals by reference, which holds because running keeps the coroutine
    // alive in this frame until it is done.
    auto task = [&]() -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto transcribing = transcriber.transcribe(file);
            text = co_await std::move(transcribing);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto running = task();
    // Advancing the clock ends the recognizer's sleep, and spinUntil then lets the resumed
    // coroutine run to completion.
    clock.advance(by);
    test::spinUntil([&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
    return text;
}

} // namespace

TEST(LocalTranscriber, PassesTheFilePathAndTheFixedOptions)
{
    test::FakeClock clock;
    auto recognizer = std::make_shared<ScriptedRecognizer>();
    // A fixed language is passed through as given, and every other option must take the exact
    // value checked below.
    LocalTranscriber transcriber(recognizer, QStringLiteral("de"));
    transcribeAdvancing(transcriber, clock, 0ms);

    ASSERT_EQ(recognizer->paths, QStringList{QStringLiteral("/run/user/1000/wendle/rec-1.m4a")});
    const RecognitionOptions &o = recognizer->options.at(0);
    EXPECT_EQ(o.language, QStringLiteral("de"));
    EXPECT_FALSE(o.verbose);
    EXPECT_FALSE(o.translate);
    EXPECT_EQ(o.temperature, 0.0f);
    EXPECT_EQ(o.temperatureIncrementOnFallback, 0.2f);
    EXPECT_EQ(o.temperatureFallbackCount, 5);
    EXPECT_EQ(o.sampleLength, 224);
    EXPECT_EQ(o.topK, 5);
    EXPECT_TRUE(o.usePrefillPrompt);
    EXPECT_TRUE(o.usePrefillCache);
    EXPECT_FALSE(o.detectLanguage.has_value());
    EXPECT_TRUE(o.skipSpecialTokens);
    EXPECT_TRUE(o.withoutTimestamps);
    EXPECT_FALSE(o.wordTimestamps);
    EXPECT_TRUE(o.clipTimestamps.empty());
    EXPECT_EQ(o.windowClipTime, 1.0f);
    EXPECT_FALSE(o.suppressBlank);
    EXPECT_EQ(o.compressionRatioThreshold, 2.4f);
    EXPECT_EQ(o.logProbThreshold, -1.0f);
    EXPECT_EQ(o.firstTokenLogProbThreshold, -1.5f);
    EXPECT_EQ(o.noSpeechThreshold, 0.6f);
    EXPECT_FALSE(o.concurrentWorkerCount.has_value());
}

TEST(LocalTranscriber, JoinsTrimsAndLogsTheResult)
{
    struct Case {
        const char *name;
        QStringList texts;
        QString expected;
        int characters;
    };
    // " Hello" and " world." are joined with no separator, then trimmed, giving 12 characters.
    // "Cafe" plus a combining accent, a space and an emoji counts as 6, the characters a user
    // sees, where UTF-16 code units would give 9.
    const std::vector<Case> cases = {
        {"results joined directly",
         {QStringLiteral(" Hello"), QStringLiteral(" world.")},
         QStringLiteral("Hello world."),
         12},
        {"trailing newline trimmed", {QStringLiteral("Guten Tag\n")}, QStringLiteral("Guten Tag"), 9},
        {"unicode white space trimmed", {QStringLiteral("\u2028\u00a0 hi \u3000")}, QStringLiteral("hi"), 2},
        {"characters as the user sees them",
         {QStringLiteral("Cafe\u0301 \U0001F44D")},
         QStringLiteral("Cafe\u0301 \U0001F44D"),
         6},
        {"no results", {}, QString(), 0},
        {"only empty texts", {QString(), QStringLiteral("  ")}, QString(), 0},
    };
    // A comma as decimal mark must not reach the log.
    const test::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        test::LogCapture log(lcTranscribe());
        auto recognizer = std::make_shared<ScriptedRecognizer>();
        recognizer->texts = c.texts;
        // A 1257 ms delay shows as 1.26s in the done line, with a point even under the German
        // locale.
        recognizer->delay = 1257ms;
        // No language gives lang=auto in the log and leaves the option unset.
        LocalTranscriber transcriber(recognizer, std::nullopt);

        EXPECT_EQ(transcribeAdvancing(transcriber, clock, 1257ms), c.expected);
        // The log shows only the file's name, not its folder.
        EXPECT_EQ(log.lines(),
                  (QStringList{QStringLiteral("transcribe begin path=rec-1.m4a lang=auto"),
                               QStringLiteral("transcribe done in 1.26s, chars=%1").arg(c.characters)}));
        EXPECT_FALSE(recognizer->options.at(0).language.has_value());
    }
}

TEST(LocalTranscriber, ARecognizerFailureReachesTheCallerUnchangedAfterOnlyTheBeginLine)
{
    test::FakeClock clock;
    test::LogCapture log(lcTranscribe());
    auto recognizer = std::make_shared<ScriptedRecognizer>();
    recognizer->failure = QStringLiteral("model exploded");
    LocalTranscriber transcriber(recognizer, QStringLiteral("fr"));
    try {
        transcribeAdvancing(transcriber, clock, 0ms);
        // Reached only if the transcription returned instead of throwing.
        ADD_FAILURE() << "no failure";
    } catch (const GenericError &error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("model exploded"));
    }
    // The done line is never written when the recognizer throws.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("transcribe begin path=rec-1.m4a lang=fr")});
}
