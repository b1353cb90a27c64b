#include "PillControllerFixture.h"

#include "status/PillContent.h"

#include "core/NetworkError.h"
#include "engine/RecordingError.h"
#include "engine/TranscriptionError.h"
#include "engine/WendleError.h"

#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle {
namespace {

using S = PillDisplayState;

// The controller over a dictation manager of fakes, in virtual time.
class PillControllerTest : public test::PillControllerFixture {
protected:
    const std::optional<S> &shown() const { return controller->window().currentState(); }
    // The controller acts on a queued task after each change; the engine asks the keyring for
    // the key on a worker before it sends a recording.
    void settle() { settleKeyring(); }

    void startRecording()
    {
        test::await(manager->startRecording());
        settle();
    }

    // Releases the key and lets the transcription run to its end.
    void release()
    {
        auto stop = [](DictationManager *engine) -> QCoro::Task<void> {
            try {
                // Named (GCC 12, see Task.h).
                auto stopping = engine->stopAndTranscribe();
                (void)co_await std::move(stopping);
            } catch (...) {}
        };
        test::await(stop(manager.get()));
        settle();
    }

    // Releases the key; the cloud answers only after `delay` of virtual time.
    void releaseIntoSlowCloud(std::chrono::milliseconds delay)
    {
        cloud.delay = delay;
        spawnTask([engine = manager.get()](CancellationToken) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto stopping = engine->stopAndTranscribe();
            (void)co_await std::move(stopping);
        });
        ASSERT_TRUE(test::spinUntil([&] { return shown() && shown()->kind() == S::Case::transcribing; }));
        settle();
    }

    void dictate()
    {
        startRecording();
        clock.advance(300ms);
        release();
    }
};

TEST_F(PillControllerTest, AtLaunchThePillStaysHidden)
{
    EXPECT_FALSE(shown());
    EXPECT_FALSE(controller->window().panel()->isVisible());
}

TEST_F(PillControllerTest, RecordingShowsItsStartAndTheTimerSetting)
{
    startRecording();
    EXPECT_EQ(shown(), S::recording(*manager->recordingStartedAt(), true));

    // Read at each update, not followed: the next update applies it.
    defaults->set(Settings::showTimerOnPill.key(), false);
    EXPECT_EQ(shown(), S::recording(*manager->recordingStartedAt(), true));
    manager->cancelRecording();
    settle();
    startRecording();
    EXPECT_EQ(shown(), S::recording(*manager->recordingStartedAt(), false));
}

TEST_F(PillControllerTest, OutcomesAreShownForTheirHoldThenHidden)
{
    struct Case {
        const char *name;
        bool pasteAtCursor;
        S display;
        std::chrono::milliseconds hold;
    };
    const Case cases[] = {
        {"pasted at the cursor", true, S::delivered(), 500ms},
        {"left on the clipboard", false, S::copied(), 2500ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->set(Settings::pasteAtCursor.key(), c.pasteAtCursor);
        dictate();
        EXPECT_EQ(shown(), c.display);
        clock.advance(c.hold - 1ms);
        EXPECT_EQ(shown(), c.display);
        clock.advance(1ms);
        EXPECT_FALSE(shown());
    }
}

// The controller goes while one of the pill's timers waits: the timer ends with it, and nothing
// is left to wake into a window that has gone.
TEST_F(PillControllerTest, ItsTimersEndWithIt)
{
    struct Case {
        const char *name;
        std::function<void()> reach;
    };
    const Case cases[] = {
        {"the recording's clock", [&] { startRecording(); }},
        {"the hold of an outcome", [&] { dictate(); }},
        {"the order-out after the fade",
         [&] {
             dictate();
             clock.advance(2500ms);
             ASSERT_FALSE(shown());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        // The recorder's meter sleeps too while it records.
        const int engineSleeps = int(manager->state() == DictationState::recording);
        ASSERT_GT(clock.unfinishedSleeps(), engineSleeps);
        controller.reset();
        EXPECT_EQ(clock.unfinishedSleeps(), engineSleeps);
        manager->cancelRecording();
        controller = std::make_unique<PillController>();
        settle();
    }
}

TEST_F(PillControllerTest, OutcomeDisplayOfEachDeliveryMode)
{
    using Mode = FocusPaster::DeliveryMode;
    using Reason = FocusPaster::ClipboardReason;
    EXPECT_EQ(PillController::outcomeDisplay(std::nullopt), std::pair(S::delivered(), 500ms));
    EXPECT_EQ(PillController::outcomeDisplay(Mode::pasted()), std::pair(S::delivered(), 500ms));
    for (Reason reason : allCases<Reason>())
        EXPECT_EQ(PillController::outcomeDisplay(Mode::clipboardOnly(reason)),
                  std::pair(S::copied(), 2500ms));
}

TEST_F(PillControllerTest, EmptyTranscriptHidesOnIdle)
{
    cloud.text = QString();
    startRecording();
    clock.advance(300ms);
    release();
    EXPECT_FALSE(shown());
}

TEST_F(PillControllerTest, FailedRequestShowsTheShortErrorWithRetryHintForItsHold)
{
    cloud.failWith(TranscriptionError::httpError(503, u"upstream said no"_s));
    dictate();
    ASSERT_TRUE(manager->failedAudioURL());
    EXPECT_EQ(shown(), S::error(u"HTTP 503"_s, true));
    clock.advance(3499ms);
    EXPECT_TRUE(shown());
    clock.advance(1ms);
    EXPECT_FALSE(shown());

    // Without a tray no shortcut reaches "Retry last": the hint names the home window.
    controller->isTrayShown = [] { return false; };
    dictate();
    EXPECT_EQ(shown(), S::error(u"HTTP 503"_s, true, S::RetryPlace::homeWindow));
    controller->isTrayShown = [] { return true; };
    dictate();
    EXPECT_EQ(shown(), S::error(u"HTTP 503"_s, true, S::RetryPlace::trayMenu));

    // No recording to retry: no hint.
    removeApiKey();
    dictate();
    EXPECT_EQ(shown(), S::error(u"No API key"_s, manager->failedAudioURL().has_value()));
}

TEST_F(PillControllerTest, NewRecordingCancelsAPendingHide)
{
    dictate();
    ASSERT_EQ(shown(), S::copied());
    clock.advance(1000ms);
    startRecording();
    const S recording = S::recording(*manager->recordingStartedAt(), true);
    EXPECT_EQ(shown(), recording);
    clock.advance(5000ms);
    EXPECT_EQ(shown(), recording);

    // The same after an error's display.
    manager->cancelRecording();
    settle();
    cloud.failWith(TranscriptionError::badResponse());
    dictate();
    ASSERT_EQ(shown(), S::error(u"Bad response"_s, true));
    startRecording();
    clock.advance(5000ms);
    EXPECT_EQ(shown()->kind(), S::Case::recording);
}

TEST_F(PillControllerTest, TranscribingKeepsItsFirstStartAndARetryKeepsTheFailedAttempts)
{
    startRecording();
    clock.advance(300ms);
    const QDateTime entered = clock.now();
    releaseIntoSlowCloud(2s);
    EXPECT_EQ(shown(), S::transcribing(entered));
    clock.advance(2s);
    settle();
    EXPECT_EQ(shown(), S::copied());

    // A new dictation sets a new start on entering transcribing from recording.
    startRecording();
    clock.advance(300ms);
    cloud.failWith(TranscriptionError::httpError(500));
    const QDateTime failedAttempt = clock.now();
    releaseIntoSlowCloud(1s);
    EXPECT_EQ(shown(), S::transcribing(failedAttempt));
    clock.advance(1s);
    settle();
    ASSERT_EQ(shown(), S::error(u"HTTP 500"_s, true));

    // The retry clears the error and enters transcribing in one step: the display goes on
    // counting from the failed attempt's start.
    clock.advance(2s);
    cloud = test::FakeEngine{};
    cloud.delay = 1s;
    spawnTask([engine = manager.get()](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto retrying = engine->retryLast();
        (void)co_await std::move(retrying);
    });
    ASSERT_TRUE(test::spinUntil([&] { return shown() && shown()->kind() == S::Case::transcribing; }));
    EXPECT_EQ(shown(), S::transcribing(failedAttempt));
}

TEST_F(PillControllerTest, AHoldWhileTranscribingSaysAtOnceThatItIsNotRecorded)
{
    startRecording();
    clock.advance(300ms);
    const QDateTime entered = clock.now();
    releaseIntoSlowCloud(5s);
    const S notRecorded = S::error(u"Not recorded: still transcribing"_s, false);

    clock.advance(1s);
    startRecording(); // refused: the engine is transcribing
    EXPECT_EQ(shown(), notRecorded);
    clock.advance(PillController::refusedHoldHold - 1ms);
    EXPECT_EQ(shown(), notRecorded);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(shown(), S::transcribing(entered)) << "the transcription shows again, counting on";

    // A second refused hold is said again; the outcome replaces the notice at once.
    clock.advance(100ms);
    startRecording();
    EXPECT_EQ(shown(), notRecorded);
    clock.advance(1400ms); // the cloud's 5 s are up
    settle();
    EXPECT_EQ(shown(), S::copied());
}

// The controller shows each change twice; the second show must not cut the spring short.
TEST_F(PillControllerTest, AChangeOfCaseSpringsThroughTheRepeatedShow)
{
    startRecording();
    clock.advance(300ms);
    releaseIntoSlowCloud(2s);
    settle();
    EXPECT_TRUE(controller->window().content()->isAnimatingChange());
}

TEST_F(PillControllerTest, PillMessageOfEveryError)
{
    using N = NetworkError::Code;
    struct Case {
        ErrorPtr error;
        QString text;
    };
    const Case cases[] = {
        {nullptr, u"Error"_s},
        {TranscriptionError::invalidKey().clone(), u"Invalid API key"_s},
        {TranscriptionError::invalidKey(u"Incorrect API key provided"_s).clone(), u"Invalid API key"_s},
        {TranscriptionError::quotaExceeded().clone(), u"Quota exceeded"_s},
        {TranscriptionError::quotaExceeded(u"You exceeded your quota"_s).clone(), u"Quota exceeded"_s},
        {TranscriptionError::httpError(503).clone(), u"HTTP 503"_s},
        {TranscriptionError::httpError(429, u"slow down"_s).clone(), u"HTTP 429"_s},
        {TranscriptionError::badResponse().clone(), u"Bad response"_s},
        {WendleError(WendleError::Case::notRecording).clone(), u"Not recording"_s},
        {WendleError(WendleError::Case::noAPIKey).clone(), u"No API key"_s},
        {WendleError(WendleError::Case::nothingToRetry).clone(), u"Nothing to retry"_s},
        {WendleError(WendleError::Case::recordingTooLarge).clone(), u"Over the 25 MB upload limit"_s},
        {NetworkError(N::notConnectedToInternet).clone(), u"No internet"_s},
        {NetworkError(N::timedOut).clone(), u"Request timed out"_s},
        {NetworkError(N::networkConnectionLost).clone(), u"Connection lost"_s},
        {NetworkError(N::cannotConnectToHost).clone(), u"Can't reach OpenAI"_s},
        {NetworkError(N::cannotFindHost).clone(), u"Can't reach OpenAI"_s},
        {NetworkError(N::secureConnectionFailed).clone(), u"Network failed"_s},
        {NetworkError(N::other).clone(), u"Network failed"_s},
        {RecordingError(RecordingError::Case::permissionDenied).clone(),
         RecordingError(RecordingError::Case::permissionDenied).errorDescription()},
        {GenericError(u"Something else"_s).clone(), u"Something else"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(PillController::pillMessage(c.error), c.text);
    }
}

} // namespace
} // namespace wendle
