// Recording through the sound server of the test services: what is played into the null sink
// "wendle_sink" comes back from its remapped monitor, the default capture source.
#include "platform/PulseMicrophonePermission.h"
#include "platform/PulseRecorder.h"

#include "platform/AudioFixtures.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace wendle;
using test::Sound;

TEST(PulseRecorderSound, RecordsWhatIsPlayedIntoAPlayableM4a)
{
    struct Case {
        const char *name;
        Sound sound;
        // Bounds for takePeakDecibels in dBFS; the silence case expects exactly -160 at both ends,
        // the level this test reads as digital silence.
        float minPeak; // dBFS
        float maxPeak;
    };
    const std::vector<Case> cases{
        {"speech", Sound::speech, -45.0f, 0.0f},
        {"tone at half scale", Sound::tone, -7.5f, -4.5f},
        {"digital silence", Sound::silence, -160.0f, -160.0f},
    };
    // One recorder is reused across all cases, so each later case also checks that start works
    // again after a stop.
    QTemporaryDir dir;
    PulseRecorder recorder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sound = test::makeSound(c.sound, dir.path());
        ASSERT_FALSE(sound.isEmpty());
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".m4a"));

        QElapsedTimer elapsed;
        elapsed.start();
        ASSERT_TRUE(recorder.start(path));
        // Playback waits until the stream has delivered frames, so the start of the sound is not
        // lost while capture starts up.
        ASSERT_TRUE(test::spinUntil([&] { return recorder.capturedFrames() > 0; }));
        const QString playing = test::playIntoTestSink(sound);
        // An empty string means playback succeeded; otherwise it holds the problem, which is
        // printed when the assertion fails.
        ASSERT_TRUE(playing.isEmpty()) << qPrintable(playing);
        // Gives the tail of the sound time to reach the monitor before the peak is read and
        // recording stops.
        test::spinFor(200ms);
        const float peak = recorder.takePeakDecibels();
        recorder.stop();
        // Measured from before start to after stop, this wall time is what the decoded duration
        // must match within 0.35 s below.
        const double seconds = double(elapsed.elapsed()) / 1000.0;
        EXPECT_FALSE(recorder.isRecording());

        EXPECT_GE(peak, c.minPeak);
        EXPECT_LE(peak, c.maxPeak);

        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The recording must be readable and writable by its owner only: permission bits exactly
        // 0600.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const test::DecodedAudio audio = test::decodeWithFfmpeg(path);
        EXPECT_TRUE(audio.problem.isEmpty()) << qPrintable(audio.problem);
        EXPECT_EQ(audio.codec, QStringLiteral("aac"));
        EXPECT_EQ(audio.sampleRate, 16000);
        EXPECT_EQ(audio.channels, 1);
        // Every captured sample is in the file, and capture covered the recording's span but
        // for the stream's start-up.
        EXPECT_NEAR(double(audio.samples.size()), double(recorder.capturedFrames()), 1024.0);
        EXPECT_NEAR(audio.seconds(), seconds, 0.35);
        if (c.sound == Sound::silence)
            EXPECT_EQ(test::peakDecibelsOf(audio.samples), -160.0f);
        else
            EXPECT_GT(test::peakDecibelsOf(audio.samples), -45.0f);
    }
}

TEST(PulseRecorderSound, PeakCoversOnlyTheSamplesSinceTheLastRead)
{
    QTemporaryDir dir;
    const QString tone = test::makeSound(Sound::tone, dir.path());
    PulseRecorder recorder;
    ASSERT_TRUE(recorder.start(dir.filePath(QStringLiteral("a.m4a"))));
    ASSERT_TRUE(test::spinUntil([&] { return recorder.capturedFrames() > 0; }));
    ASSERT_TRUE(test::playIntoTestSink(tone).isEmpty());
    // Read straight after the tone, this peak covers the tone itself, so it must exceed -10 dBFS.
    EXPECT_GT(recorder.takePeakDecibels(), -10.0f);
    // The tone has ended; the sink plays silence from now on.
    test::spinFor(300ms);
    // This read discards whatever was captured while the tone faded, so the next read covers only
    // the sink's silence.
    recorder.takePeakDecibels();
    test::spinFor(300ms);
    EXPECT_EQ(recorder.takePeakDecibels(), -160.0f);
    recorder.stop();
}

TEST(PulseRecorderSound, MicrophoneIsGrantedWhenTheServerOffersACaptureSource)
{
    PulseMicrophonePermission permission;
    // granted is expected because the test server offers a capture source; the request must also
    // resolve to true.
    EXPECT_EQ(permission.status(), MicrophonePermission::Status::granted);
    EXPECT_TRUE(test::await(permission.request()));
}
