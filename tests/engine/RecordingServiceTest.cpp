/*
 * Tests RecordingService against a fake recorder, a fake clock and a fake microphone permission,
 * with recordings written under a temporary folder. Each fixture builds one service over shared
 * fakes. Tests drive it by starting, advancing the fake clock by meter intervals so the meter
 * reads the scripted peaks, and stopping. They check the running peak and the peak kept from the
 * last stop. They also check the error descriptions of failed starts and stops, file names and
 * modes, permission prompting, and that no meter sleep stays pending after a stop, a failed start
 * or the service's destruction.
 */
#include "engine/RecordingService.h"
#include "engine/RecordingError.h"

#include "support/FakeAudioRecorder.h"
#include "support/FakeClock.h"
#include "support/FakeMicrophonePermission.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace wendle;
using Status = MicrophonePermission::Status;

namespace {

// The decibel value the tests expect before any meter reading. They also expect it after a start
// that replaces a running recording.
constexpr float silence = -160.0f;

// Returns only the permission bits of a path, so results compare directly with 0600 and 0700.
mode_t modeOf(const QString &path)
{
    // Zero-initialised so that a failed stat reads as mode 0 rather than leftover bytes.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Fields are built in declaration order. The clock, the temporary folder and the fakes therefore
// exist before the service that is handed the recorder, the permission and the folder path.
class RecordingServiceTest : public ::testing::Test {
protected:
    // Awaits the service's start task and returns the URL of the file it records to. A failed
    // start rethrows out of this call.
    QUrl start() { return test::await(service.start()); }

    // The error a start fails with.
    ErrorPtr failedStart()
    {
        // currentError captures the exception in flight as an ErrorPtr. A start that succeeds
        // yields null, which callers test with ASSERT_TRUE or EXPECT_TRUE.
        try {
            start();
        } catch (...) {
            return currentError();
        }
        return nullptr;
    }

    // One whole recording whose meter reads peak at its first tick.
    QUrl record(float peak)
    {
        // A single scripted peak, returned by the meter's first read.
        recorder->setPeaks({peak});
        start();
        // One meter interval lets the meter take exactly one reading before stop. The stop then
        // stores that value as the last recording's peak.
        clock.advance(RecordingService::meterInterval);
        return service.stop();
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/recordings");
    std::shared_ptr<test::FakeAudioRecorder> recorder = std::make_shared<test::FakeAudioRecorder>();
    std::shared_ptr<test::FakeMicrophonePermission> permission =
        std::make_shared<test::FakeMicrophonePermission>();
    // Holds the same recorder and permission objects that the tests script and inspect.
    RecordingService service{recorder, permission, folder};
};

// A stop that returns instead of throwing is recorded as a failure without ending the test. The
// thrown error must be the notRecording case with its fixed text.
void expectNotRecording(RecordingService &service)
{
    try {
        service.stop();
        ADD_FAILURE() << "stop succeeded while idle";
    } catch (const RecordingError &error) {
        EXPECT_EQ(error, RecordingError(RecordingError::Case::notRecording));
        EXPECT_EQ(error.errorDescription(), QStringLiteral("No active recording"));
    }
}

} // namespace

// Every case has a fixed description. Only interrupted appends its reason after a colon.
TEST(RecordingError, Messages)
{
    using C = RecordingError::Case;
    EXPECT_EQ(RecordingError(C::couldNotStart).errorDescription(),
              QStringLiteral("Recording failed to start"));
    EXPECT_EQ(RecordingError(C::notRecording).errorDescription(), QStringLiteral("No active recording"));
    EXPECT_EQ(RecordingError(C::permissionDenied).errorDescription(),
              QStringLiteral("Microphone access denied. Enable it in System Settings."));
    EXPECT_EQ(RecordingError(C::interrupted, QStringLiteral("the sound server stopped")).errorDescription(),
              QStringLiteral("Recording cut off: the sound server stopped"));
}

TEST_F(RecordingServiceTest, StopBeforeTheFirstMeterTickReportsSilence)
{
    recorder->setSteadyPeak(-3.0f);
    start();
    // Less than one meter interval, so no read happens. Stop stores silence even though the
    // recorder would report -3.
    clock.advance(99ms);
    service.stop();
    EXPECT_EQ(service.lastRecordingPeakDecibels(), silence);
    EXPECT_EQ(recorder->peakReads(), 0);
}

TEST_F(RecordingServiceTest, PeakOnlyRisesAndTheMeterStopsWithTheRecording)
{
    recorder->setPeaks({-30.0f, -50.0f, -20.0f, -40.0f});
    start();
    // Reads of -30, -50, -20 and -40 give running maxima of -30, -30, -20 and -20, so the peak
    // never falls back.
    for (float expected : {-30.0f, -30.0f, -20.0f, -20.0f}) {
        clock.advance(RecordingService::meterInterval);
        EXPECT_EQ(service.peakDecibels(), expected);
    }
    EXPECT_EQ(service.lastRecordingPeakDecibels(), silence) << "written only by stop";
    service.stop();
    EXPECT_EQ(service.lastRecordingPeakDecibels(), -20.0f);

    // A second after stop adds no reads beyond the four taken while recording, and no sleep is
    // left, so the meter loop ended with stop.
    clock.advance(1s);
    EXPECT_EQ(recorder->peakReads(), 4);
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

TEST_F(RecordingServiceTest, StopWhileIdleFailsAndKeepsThePreviousPeak)
{
    expectNotRecording(service);
    EXPECT_EQ(service.lastRecordingPeakDecibels(), silence);

    const QUrl url = record(-12.0f);
    EXPECT_EQ(recorder->stopCount(), 1);
    expectNotRecording(service); // a second stop right after the first
    EXPECT_EQ(service.lastRecordingPeakDecibels(), -12.0f);
    // The failed second stop never reaches the recorder, and the finished file stays on disk.
    EXPECT_EQ(recorder->stopCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
}

// Each case first makes a successful -20 dB recording. The failure must then leave both peaks at
// -20 and the folder's entry count unchanged.
TEST_F(RecordingServiceTest, FailedStartKeepsBothPeaksAndChangesNothing)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString message;
    };
    const QString denied = QStringLiteral("Microphone access denied. Enable it in System Settings.");
    const std::vector<Case> cases{
        {"permission denied", [&] { permission->setStatus(Status::denied); }, denied},
        {"permission refused when asked",
         [&] {
             permission->setStatus(Status::undetermined);
             permission->setAnswer(false);
         },
         denied},
        {"capture stream refused", [&] { recorder->setStartRefused(true); },
         QStringLiteral("Recording failed to start")},
        {"nothing to record from",
         [&] {
             // A CaptureUnavailableError gets the couldNotStart text with its reason appended. Any
             // other error, such as the GenericError below, passes through with its own
             // description.
             recorder->setStartError(std::make_exception_ptr(
                 CaptureUnavailableError(QStringLiteral("no sound server is running"))));
         },
         QStringLiteral("Recording failed to start: no sound server is running")},
        {"platform error passes unchanged",
         [&] { recorder->setStartError(std::make_exception_ptr(GenericError(QStringLiteral("disk full")))); },
         QStringLiteral("disk full")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every fake is reset to succeed before the baseline recording, because the previous case
        // left one of them failing.
        permission->setStatus(Status::granted);
        recorder->setStartRefused(false);
        recorder->setStartError(nullptr);
        record(-20.0f);
        const qsizetype files = QDir(folder).count();

        c.arrange();
        const ErrorPtr error = failedStart();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(), c.message);
        EXPECT_EQ(service.peakDecibels(), -20.0f);
        EXPECT_EQ(service.lastRecordingPeakDecibels(), -20.0f);
        EXPECT_FALSE(service.isRecording());
        EXPECT_EQ(QDir(folder).count(), files);
        EXPECT_EQ(clock.pendingSleeps(), 0);
    }
}

TEST_F(RecordingServiceTest, PermissionIsAskedOnlyWhileUndetermined)
{
    permission->setStatus(Status::undetermined);
    permission->setAnswer(false);
    EXPECT_TRUE(failedStart());
    EXPECT_TRUE(failedStart());
    EXPECT_EQ(permission->requestCount(), 1) << "a refusal fails every later start without a prompt";

    // Only after the status is set back to undetermined is a second prompt made, and a yes lets
    // the start succeed.
    permission->setStatus(Status::undetermined);
    permission->setAnswer(true);
    start();
    EXPECT_TRUE(service.isRecording());
    EXPECT_EQ(permission->requestCount(), 2);
}

TEST_F(RecordingServiceTest, EveryStartMakesANewPrivateFile)
{
    // A folder left with a wider mode is narrowed before it holds a recording.
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    // Names are uppercase hex in 8-4-4-4-12 groups followed by .m4a, checked for each of the three
    // files.
    const QRegularExpression name(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$"));
    QSet<QString> paths;
    for (int i = 0; i < 3; ++i) {
        const QUrl started = start();
        const QUrl stopped = service.stop();
        // Start and stop hand back the same URL for one recording.
        EXPECT_EQ(started, stopped);
        ASSERT_TRUE(stopped.isLocalFile());
        const QFileInfo file(stopped.toLocalFile());
        EXPECT_EQ(file.absolutePath(), QDir(folder).absolutePath());
        EXPECT_TRUE(name.match(file.fileName()).hasMatch()) << qPrintable(file.fileName());
        EXPECT_EQ(modeOf(file.filePath()), 0600u);
        paths.insert(file.filePath());
    }
    // Three distinct paths show that no file name is reused across starts.
    EXPECT_EQ(paths.size(), 3);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(RecordingServiceTest, SecondStartWhileRecordingEndsTheFirstAndDeletesItsFile)
{
    recorder->setPeaks({-10.0f});
    const QUrl first = start();
    clock.advance(RecordingService::meterInterval);
    EXPECT_EQ(service.peakDecibels(), -10.0f);

    // The second start itself stops the first capture and deletes its file. Both peaks reset to
    // silence, and only the new meter's sleep is pending.
    const QUrl second = start();
    EXPECT_NE(first, second);
    EXPECT_EQ(recorder->stopCount(), 1) << "the first capture is stopped";
    EXPECT_FALSE(QFileInfo::exists(first.toLocalFile())) << "nobody holds the first URL any more";
    EXPECT_TRUE(QFileInfo::exists(second.toLocalFile()));
    EXPECT_EQ(service.peakDecibels(), silence);
    EXPECT_EQ(service.lastRecordingPeakDecibels(), silence);
    EXPECT_EQ(clock.pendingSleeps(), 1) << "one meter runs";

    EXPECT_EQ(service.stop(), second);
    EXPECT_EQ(recorder->stopCount(), 2);
    EXPECT_FALSE(recorder->isRecording());
}

// Both starts suspend inside the held permission request, so two prompts are pending at once. Once
// both are answered, the start that finishes second keeps recording and the other's file is
// deleted.
TEST_F(RecordingServiceTest, TwoStartsWaitingForThePermissionLeaveOneRecording)
{
    permission->setStatus(Status::undetermined);
    permission->setHoldRequests(true);
    std::vector<QUrl> urls;
    auto begin = [&] {
        // Each task pushes its URL in completion order. The captures by reference stay valid
        // because the test spins until both tasks finish.
        return spawnTask([&](CancellationToken) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto starting = service.start();
            urls.push_back(co_await std::move(starting));
        });
    };
    TaskHandle a = begin();
    TaskHandle b = begin();
    EXPECT_EQ(permission->pendingRequests(), 2);
    permission->answerPendingRequests(true);
    ASSERT_TRUE(test::spinUntil([&] { return a.isFinished() && b.isFinished(); }));

    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(recorder->stopCount(), 1);
    EXPECT_EQ(service.stop(), urls[1]);
    EXPECT_FALSE(QFileInfo::exists(urls[0].toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(urls[1].toLocalFile()));
}

// A recorder stop that throws still leaves the service idle with no meter sleep and the peak read
// before it. A new start then works.
TEST_F(RecordingServiceTest, RecorderThatCannotFinishTheFileLeavesTheServiceIdle)
{
    recorder->setPeaks({-15.0f});
    start();
    clock.advance(RecordingService::meterInterval);
    recorder->setStopError(std::make_exception_ptr(GenericError(QStringLiteral("no space left"))));
    EXPECT_THROW(service.stop(), GenericError);
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(service.lastRecordingPeakDecibels(), -15.0f);
    EXPECT_EQ(clock.pendingSleeps(), 0);
    start();
    EXPECT_TRUE(service.isRecording());
}

TEST_F(RecordingServiceTest, TeardownFinishesARunningRecording)
{
    // A service of its own, so that destroying it with a recording running can be observed.
    // Destruction stops the capture once and ends the meter sleep.
    auto own = std::make_unique<RecordingService>(recorder, permission, folder);
    test::await(own->start());
    own.reset();
    EXPECT_EQ(recorder->stopCount(), 1);
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

// The interruption reason stays readable after its stop. It is replaced at the next stop, which
// leaves it empty when nothing cut that recording off.
TEST_F(RecordingServiceTest, StopReportsWhatCutTheRecordingOffUntilTheNextStop)
{
    start();
    recorder->interrupt(QStringLiteral("the sound server stopped"));
    service.stop();
    EXPECT_EQ(service.lastRecordingInterruption(), u"the sound server stopped");
    start();
    service.stop();
    EXPECT_TRUE(service.lastRecordingInterruption().isEmpty());
}
