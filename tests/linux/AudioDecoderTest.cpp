/*
 * Checks the decoder that turns a recording into mono float samples at AudioDecoder::sampleRate.
 * It decodes the recorder's m4a fixture and a stereo 44.1 kHz WAV that the ffmpeg tool writes
 * during the test. It also requires a file of plain text and a missing path to both end in
 * AudioDecoderError with a message for the user.
 */
#include "linux/AudioDecoder.h"

#include "support/WhisperFixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace wendle;

TEST(AudioDecoder, DecodesTheRecordersM4aInto16kHzMonoSamples)
{
    const std::vector<float> samples = AudioDecoder::decodeMono16k(test::speechM4a());
    // The fixture is a few seconds of speech; AAC adds up to a few frames of padding.
    const double seconds = double(samples.size()) / AudioDecoder::sampleRate;
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 15.0);
    // The comparator compares magnitudes, so a peak that swings negative is found as well.
    const float peak = std::abs(*std::max_element(
        samples.begin(), samples.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    // Above 0.05 rules out silence, and at most 1.5 leaves room for a small overshoot from
    // decoding.
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.5f);
}

TEST(AudioDecoder, ResamplesAndMixesDownOtherFormats)
{
    QTemporaryDir dir;
    const QString stereo = dir.filePath(QStringLiteral("tone.wav"));
    // Two seconds of 44.1 kHz stereo.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"),
                                 QStringLiteral("-ac"), QStringLiteral("2"), stereo}),
              0);
    const std::vector<float> samples = AudioDecoder::decodeMono16k(stereo);
    // Two seconds give 2 × sampleRate samples, give or take 50. Output still at 44.1 kHz, or with
    // both channels kept, would come out about twice as long or more.
    EXPECT_NEAR(double(samples.size()), 2.0 * AudioDecoder::sampleRate, 50.0);
}

TEST(AudioDecoder, FailsClearlyOnWhatIsNotAudio)
{
    QTemporaryDir dir;
    const QString bogus = dir.filePath(QStringLiteral("bogus.m4a"));
    QFile file(bogus);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not audio at all");
    file.close();
    for (const QString &path : {bogus, dir.filePath(QStringLiteral("missing.m4a"))}) {
        try {
            AudioDecoder::decodeMono16k(path);
            // Reached only when decoding returned instead of throwing.
            ADD_FAILURE() << "decoded " << qPrintable(path);
        } catch (const AudioDecoderError &error) {
            EXPECT_TRUE(error.errorDescription().startsWith(u"Could not read the recording: "));
        }
    }
}
