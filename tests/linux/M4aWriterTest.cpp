#include "linux/M4aWriter.h"

#include "support/AudioFixtures.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <sys/stat.h>

using namespace wendle;

namespace {

std::vector<std::int16_t> sine(std::size_t count, double amplitude)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::int16_t(std::lround(
            amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / 16000.0)));
    return samples;
}

double rmsOf(const std::vector<std::int16_t> &samples)
{
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * double(s);
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

TEST(M4aWriter, WritesPlayableAacOfTheWrittenLength)
{
    QTemporaryDir dir;
    // Lengths around the encoder's 1024-sample frame: empty, less than one frame, a partial
    // last frame fed in odd pieces.
    for (std::size_t count : {std::size_t(0), std::size_t(500), std::size_t(16000 * 2 + 333)}) {
        SCOPED_TRACE(count);
        const QString path = dir.filePath(QStringLiteral("clip-%1.m4a").arg(count));
        M4aWriter writer(path);
        const auto samples = sine(count, 0.5);
        for (std::size_t at = 0; at < count; at += 777)
            writer.write(samples.data() + at, std::min<std::size_t>(777, count - at));
        writer.finish();
        EXPECT_EQ(writer.samplesWritten(), std::int64_t(count));

        const test::DecodedAudio audio = test::decodeWithFfmpeg(path);
        EXPECT_TRUE(audio.problem.isEmpty()) << qPrintable(audio.problem);
        EXPECT_EQ(audio.codec, QStringLiteral("aac"));
        EXPECT_EQ(audio.sampleRate, 16000);
        EXPECT_EQ(audio.channels, 1);
        // The container's edit list trims the encoder's priming; a partial last frame may come
        // back padded, and an empty recording is one frame of silence.
        EXPECT_NEAR(double(audio.samples.size()), double(count), 1024.0);
        EXPECT_GT(audio.samples.size(), 0u);
        // At this bit rate AAC keeps a tone's power but not its peaks.
        if (count >= 16000) {
            EXPECT_NEAR(rmsOf(audio.samples), rmsOf(samples), 0.1 * rmsOf(samples));
        }
    }
}

TEST(M4aWriter, FileIsPrivateAndNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.m4a"));
    {
        M4aWriter writer(path);
        writer.finish();
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const qint64 size = QFileInfo(path).size();
    EXPECT_THROW(M4aWriter{path}, GenericError);
    EXPECT_EQ(QFileInfo(path).size(), size) << "an existing file is left as it was";
}

TEST(M4aWriter, UnfinishedFileIsRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.m4a"));
    {
        M4aWriter writer(path);
        const auto samples = sine(4000, 0.5);
        writer.write(samples.data(), samples.size());
    }
    EXPECT_FALSE(QFile::exists(path));
}
