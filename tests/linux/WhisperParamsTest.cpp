/*
 * Checks how WhisperRecognizer::fullParams turns RecognitionOptions into whisper.cpp's
 * whisper_full_params: greedy sampling with fixed thresholds, a language code passed through or
 * replaced by "auto", an error for codes the model does not know, and the fallback and worker
 * counts mapped onto the temperature step and thread count. Each case hands in a QByteArray that
 * outlives every read of p.language and inspects the returned struct field by field.
 */
#include "linux/WhisperRecognizer.h"

#include <whisper.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace wendle;

TEST(WhisperParams, MapTheRecognitionOptionsOntoWhisperCpp)
{
    RecognitionOptions options; // the transcriber's fixed set
    options.language = QStringLiteral("de");
    QByteArray language;
    const whisper_full_params p = WhisperRecognizer::fullParams(options, language);
    EXPECT_EQ(p.strategy, WHISPER_SAMPLING_GREEDY);
    EXPECT_STREQ(p.language, "de");
    EXPECT_FALSE(p.detect_language);
    EXPECT_FALSE(p.translate);
    EXPECT_TRUE(p.no_timestamps);
    EXPECT_FALSE(p.token_timestamps);
    EXPECT_FALSE(p.print_special);
    EXPECT_FALSE(p.suppress_blank);
    EXPECT_FLOAT_EQ(p.temperature, 0.0f);
    EXPECT_FLOAT_EQ(p.temperature_inc, 0.2f);
    EXPECT_FLOAT_EQ(p.entropy_thold, 2.4f);
    EXPECT_FLOAT_EQ(p.logprob_thold, -1.0f);
    EXPECT_FLOAT_EQ(p.no_speech_thold, 0.6f);
    EXPECT_EQ(p.greedy.best_of, 5);
    // With the worker count left unset, n_threads stays at whisper.cpp's own greedy default.
    EXPECT_EQ(p.n_threads, whisper_full_default_params(WHISPER_SAMPLING_GREEDY).n_threads);
    // From 0 in steps of 0.2 up to 1.0: five fallbacks.
    int fallbacks = 0;
    // The 1e-6 slack admits the last step: five float additions of 0.2 may land just above 1.0, so
    // t runs 0.2, 0.4, 0.6, 0.8, 1.0 and counts five.
    for (float t = p.temperature + p.temperature_inc; t < 1.0f + 1e-6f; t += p.temperature_inc)
        ++fallbacks;
    EXPECT_EQ(fallbacks, 5);
}

TEST(WhisperParams, LanguageAbsentOrEmptyMeansWhisperCppsOwnDetection)
{
    // A missing optional and an engaged empty string must both take the same path.
    for (const std::optional<QString> &code : {std::optional<QString>(), std::optional<QString>(QString())}) {
        RecognitionOptions options;
        options.language = code;
        QByteArray language;
        const whisper_full_params p = WhisperRecognizer::fullParams(options, language);
        EXPECT_STREQ(p.language, "auto");
        EXPECT_FALSE(p.detect_language); // detect_language would stop after detecting
    }
}

TEST(WhisperParams, AnUnknownLanguageFailsWithAClearError)
{
    // An unknown two-letter code, a whole word and a single letter are all refused, each named
    // verbatim in the message.
    for (const QString &code : {QStringLiteral("xx"), QStringLiteral("klingon"), QStringLiteral("e")}) {
        RecognitionOptions options;
        options.language = code;
        QByteArray language;
        try {
            WhisperRecognizer::fullParams(options, language);
            ADD_FAILURE() << "accepted " << qPrintable(code);
        } catch (const WhisperRecognizerError &error) {
            EXPECT_EQ(
                error.errorDescription(),
                QStringLiteral("The on-device model does not know the language code \"%1\".").arg(code));
        }
    }
}

TEST(WhisperParams, NoFallbackCountMeansNoTemperatureIncrement)
{
    RecognitionOptions options;
    // A fallback count of zero gives a step of 0.0, and an explicit worker count replaces the
    // default thread count.
    options.temperatureFallbackCount = 0;
    options.concurrentWorkerCount = 2;
    QByteArray language;
    const whisper_full_params p = WhisperRecognizer::fullParams(options, language);
    EXPECT_FLOAT_EQ(p.temperature_inc, 0.0f);
    EXPECT_EQ(p.n_threads, 2);
}
