// Recording through the sound server of the test services: what is played into the null sink
// "wendle_sink" comes back from its remapped monitor, the default capture source.
#include "linux/PulseRecorder.h"
#include "linux/PulseMicrophonePermission.h"

#include "support/AudioFixtures.h"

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

// Runs in a child process of its own (a death test): Qt keeps one connection to a sound
// server per process, and this one must reach the private server.
TEST(PulseRecorderSound, ServerFailureDuringARecordingKeepsWhatWasRecorded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            test::PrivateSoundServer server(dir.path());
            if (!server.isUp()) {
                std::fprintf(stderr, "private sound server did not start\n");
                std::_Exit(2);
            }
            qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(server.socket()));
            const QString path = dir.filePath(QStringLiteral("a.m4a"));
            PulseRecorder recorder;
            if (!recorder.start(path)
                || !test::spinUntil([&] { return recorder.capturedFrames() >= 16000; })) {
                std::fprintf(stderr, "recording did not begin\n");
                std::_Exit(3);
            }
            server.kill();
            test::spinFor(500ms);
            QElapsedTimer stopping;
            stopping.start();
            QString failure;
            try {
                recorder.stop();
            } catch (const Error &error) {
                failure = error.errorDescription();
            }
            std::fprintf(stderr, "stop took %lld ms; error: %s\n", stopping.elapsed(), qPrintable(failure));
            if (stopping.elapsed() > 3000 || recorder.isRecording())
                std::_Exit(4);
            const test::DecodedAudio audio = test::decodeWithFfmpeg(path);
            std::fprintf(stderr, "decoded %zu samples; %s\n", audio.samples.size(),
                         qPrintable(audio.problem));
            if (failure.isEmpty() && (!audio.problem.isEmpty() || audio.samples.size() < 16000))
                std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Children of their own too: they must never have reached the shared server. Linux has no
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
