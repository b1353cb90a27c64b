// Recording through the sound server of the test services: what is played into the null sink
// "wendle_sink" comes back from its remapped monitor, the default capture source.
#include "linux/PulseRecorder.h"
#include "linux/PulseMicrophonePermission.h"

#include "support/AudioFixtures.h"
#include "support/ScopedEnvironment.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace wendle;
using test::Sound;

TEST(PulseRecorderSound, RecordsWhatIsPlayedIntoAPlayableM4a)
{
    struct Case {
        const char *name;
        Sound sound;
        float minPeak; // dBFS
        float maxPeak;
    };
    const std::vector<Case> cases{
        {"speech", Sound::speech, -45.0f, 0.0f},
        {"tone at half scale", Sound::tone, -7.5f, -4.5f},
        {"digital silence", Sound::silence, -160.0f, -160.0f},
    };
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
        ASSERT_TRUE(test::spinUntil([&] { return recorder.capturedFrames() > 0; }));
        const QString playing = test::playIntoTestSink(sound);
        ASSERT_TRUE(playing.isEmpty()) << qPrintable(playing);
        test::spinFor(200ms);
        const float peak = recorder.takePeakDecibels();
        recorder.stop();
        const double seconds = double(elapsed.elapsed()) / 1000.0;
        EXPECT_FALSE(recorder.isRecording());

        EXPECT_GE(peak, c.minPeak);
        EXPECT_LE(peak, c.maxPeak);

        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const test::DecodedAudio audio = test::decodeWithFfmpeg(path);
        EXPECT_TRUE(audio.problem.isEmpty()) << qPrintable(audio.problem);
        EXPECT_EQ(audio.codec, QStringLiteral("aac"));
        EXPECT_EQ(audio.sampleRate, 16000);
        EXPECT_EQ(audio.channels, 1);
        // Every captured sample is in the file. The wall clock brackets start() to stop(), so
        // the file can never be longer than that span (but for an encoder frame); how much
        // shorter it is depends on the stream's start-up, which stretches when the machine is
        // loaded, hence only a loose lower bound.
        EXPECT_NEAR(double(audio.samples.size()), double(recorder.capturedFrames()), 1024.0);
        EXPECT_LE(audio.seconds(), seconds + 0.1);
        EXPECT_GE(audio.seconds(), seconds / 2);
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
    EXPECT_GT(recorder.takePeakDecibels(), -10.0f);
    // The tone has ended; the sink plays silence from now on.
    test::spinFor(300ms);
    recorder.takePeakDecibels();
    test::spinFor(300ms);
    EXPECT_EQ(recorder.takePeakDecibels(), -160.0f);
    recorder.stop();
}

namespace {

// Records on the private server until at least `frames` have arrived; false when nothing came.
bool recordUntil(PulseRecorder &recorder, const QString &path, std::int64_t frames)
{
    return recorder.start(path) && test::spinUntil([&] { return recorder.capturedFrames() >= frames; });
}

} // namespace

// Each recording connects anew: the sound server that restarts (a crash, a session's audio
// restarted by the user) is recorded from again at the next hold, with no restart of ours.
TEST(PulseRecorderSound, ASoundServerThatRestartedIsRecordedFromAtTheNextStart)
{
    QTemporaryDir dir;
    std::optional<test::PrivateSoundServer> server(std::in_place, dir.path());
    ASSERT_TRUE(server->isUp());
    test::ScopedEnvironment pulseServer("PULSE_SERVER", "unix:" + QFile::encodeName(server->socket()));
    PulseRecorder recorder;
    ASSERT_TRUE(recordUntil(recorder, dir.filePath(QStringLiteral("before.m4a")), 1600));
    recorder.stop();

    server.reset();
    EXPECT_THROW(recorder.start(dir.filePath(QStringLiteral("while-down.m4a"))), CaptureUnavailableError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("while-down.m4a"))));

    // The killed server's socket is left behind; the new one listens on the same path.
    QFile::remove(dir.filePath(QStringLiteral("native")));
    server.emplace(dir.path());
    ASSERT_TRUE(server->isUp());
    const QString after = dir.filePath(QStringLiteral("after.m4a"));
    ASSERT_TRUE(recordUntil(recorder, after, 8000));
    recorder.stop();
    EXPECT_TRUE(recorder.interruption().isEmpty());
    const test::DecodedAudio audio = test::decodeWithFfmpeg(after);
    EXPECT_TRUE(audio.problem.isEmpty()) << qPrintable(audio.problem);
    EXPECT_GE(audio.samples.size(), 8000u);
}

// What was recorded until the server went stays in a playable file, and the recorder says the
// recording was cut off rather than passing the part off as the whole.
TEST(PulseRecorderSound, AServerKilledMidRecordingEndsItWithTheReason)
{
    QTemporaryDir dir;
    test::PrivateSoundServer server(dir.path());
    ASSERT_TRUE(server.isUp());
    test::ScopedEnvironment pulseServer("PULSE_SERVER", "unix:" + QFile::encodeName(server.socket()));
    const QString path = dir.filePath(QStringLiteral("a.m4a"));
    PulseRecorder recorder;
    ASSERT_TRUE(recordUntil(recorder, path, 16000));
    server.kill();
    test::spinFor(300ms);
    QElapsedTimer stopping;
    stopping.start();
    EXPECT_NO_THROW(recorder.stop());
    EXPECT_LT(stopping.elapsed(), 3000);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.interruption(), u"the sound server stopped");
    const test::DecodedAudio audio = test::decodeWithFfmpeg(path);
    EXPECT_TRUE(audio.problem.isEmpty()) << qPrintable(audio.problem);
    EXPECT_GE(audio.samples.size(), 16000u);

    // The next recording starts clean.
    EXPECT_THROW(recorder.start(dir.filePath(QStringLiteral("b.m4a"))), CaptureUnavailableError);
    EXPECT_EQ(recorder.interruption(), QString());
}

// Children of their own: they must never have reached the shared server. Linux has no
// microphone grant, so nothing is "denied": the recorder says what it lacks.
TEST(PulseRecorderSound, WithoutASoundServerOrACaptureSourceTheStartSaysWhatIsMissing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *name;
        bool serverRuns;
        const char *missing;
    };
    for (const Case &c :
         {Case{"no server", false, "no sound server is running \\(PulseAudio or PipeWire\\)"},
          Case{"no capture source", true, "the sound server offers no microphone or other capture source"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                QTemporaryDir dir;
                std::optional<test::PrivateSoundServer> server;
                if (c.serverRuns) {
                    server.emplace(dir.path(), test::PrivateSoundServer::Capture::none);
                    if (!server->isUp())
                        std::_Exit(2);
                }
                qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("native"))));
                // The permission lets the hold reach the recorder, which says what is missing.
                PulseMicrophonePermission permission;
                if (!test::await(permission.request()))
                    std::_Exit(3);
                PulseRecorder recorder;
                const QString path = dir.filePath(QStringLiteral("a.m4a"));
                try {
                    recorder.start(path);
                    std::_Exit(4);
                } catch (const CaptureUnavailableError &error) {
                    std::fprintf(stderr, "missing: %s\n", qPrintable(error.errorDescription()));
                }
                std::_Exit(recorder.isRecording() || QFile::exists(path) ? 5 : 0);
            },
            ::testing::ExitedWithCode(0), std::string("missing: ") + c.missing);
    }
}
