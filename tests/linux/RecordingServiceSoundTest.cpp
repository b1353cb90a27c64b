// The recording service as the engine uses it, on the sound server of the test services and
// the real clock: what is played into the test sink is what the microphone hears.
#include "engine/RecordingError.h"
#include "engine/RecordingService.h"

#include "core/RecordingsFolder.h"
#include "linux/PulseMicrophonePermission.h"
#include "linux/PulseRecorder.h"
#include "support/AudioFixtures.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace wendle;
using test::Sound;

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}
// The service over the sound server, as the program records.
std::unique_ptr<RecordingService> soundServerRecording()
{
    return std::make_unique<RecordingService>(std::make_shared<PulseRecorder>(),
                                              std::make_shared<PulseMicrophonePermission>(),
                                              RecordingsFolder::defaultPath());
}
} // namespace

TEST(RecordingServiceSound, SpeechIsLoudEnoughAndSilenceIsSilent)
{
    QTemporaryDir dir;
    const auto recording = soundServerRecording();
    RecordingService &service = *recording;
    for (Sound sound : {Sound::speech, Sound::silence}) {
        SCOPED_TRACE(sound == Sound::speech ? "speech" : "silence");
        const QString file = test::makeSound(sound, dir.path());
        ASSERT_FALSE(file.isEmpty());

        const QUrl started = test::await(service.start());
        // Let the stream settle so the sound is heard from its start.
        test::spinFor(300ms);
        const QString playing = test::playIntoTestSink(file);
        ASSERT_TRUE(playing.isEmpty()) << qPrintable(playing);
        test::spinFor(300ms);
        const QUrl stopped = service.stop();
        EXPECT_EQ(started, stopped);

        if (sound == Sound::speech)
            EXPECT_GT(service.lastRecordingPeakDecibels(), -45.0f);
        else
            EXPECT_EQ(service.lastRecordingPeakDecibels(), -160.0f);

        const QString path = stopped.toLocalFile();
        EXPECT_EQ(QFileInfo(path).absolutePath(), RecordingsFolder::defaultPath());
        EXPECT_EQ(modeOf(RecordingsFolder::defaultPath()), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        const test::DecodedAudio audio = test::decodeWithFfmpeg(path);
        EXPECT_TRUE(audio.problem.isEmpty()) << qPrintable(audio.problem);
        EXPECT_EQ(audio.codec, QStringLiteral("aac"));
        EXPECT_GT(audio.seconds(), 1.0);
        QFile::remove(path);
    }
}

// A child process of its own (a death test): Qt keeps one connection to a sound server per
// process, and this one must find none.
TEST(RecordingServiceSound, WithoutASoundServerTheStartFailsSayingSoNotAsADenial)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("none"))));
            const auto recording = soundServerRecording();
            RecordingService &service = *recording;
            try {
                test::await(service.start());
                std::_Exit(2);
            } catch (const RecordingError &error) {
                std::fprintf(stderr, "case %d: %s\n", int(error.errorCase()),
                             qPrintable(error.errorDescription()));
                std::_Exit(error.errorCase() == RecordingError::Case::couldNotStart && !service.isRecording()
                               ? 0
                               : 3);
            }
        },
        ::testing::ExitedWithCode(0), "Recording failed to start: no sound server is running");
}
