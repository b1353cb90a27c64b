/*
 * Turns the shared dictation manager's state into what the pill window shows. The constructor sets
 * up the observation and calls update() once; each observed change runs update() again, which
 * picks one display: an error while idle comes first, otherwise the display follows the state.
 * Each timed display owns a cancellable task that, after its hold, hides the window or ends the
 * refused-hold notice. A new recording or transcription cancels the pending hides. lastState_ and
 * transcribingStartedAt_ carry a transcription's start across repeated updates.
 */
#include "PillController.h"

#include "PillWindow.h"

#include "core/Clock.h"
#include "core/NetworkError.h"
#include "core/Observation.h"
#include "engine/AppSettings.h"
#include "engine/DictationManager.h"
#include "engine/TranscriptionError.h"
#include "engine/WendleError.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace wendle {

PillController::PillController(QObject *parent)
    : QObject(parent)
    , window_(std::make_unique<PillWindow>())
{
    // update() here shows the state as it stands at construction; follow() covers the changes
    // after it.
    follow();
    update();
}

PillController::~PillController() = default;

void PillController::follow()
{
    // The reads in the first closure name what is followed: state, error, recording start and the
    // last refused hold. A change to any of them runs update().
    followObservation(
        this,
        [] {
            const DictationManager &engine = DictationManager::shared();
            (void)engine.state();
            (void)engine.error();
            (void)engine.recordingStartedAt();
            (void)engine.lastRefusedHoldAt();
        },
        [this] { update(); });
}

void PillController::update()
{
    const DictationManager &engine = DictationManager::shared();
    const DictationState state = engine.state();

    // An error is shown only once the engine is idle; while recording or transcribing, the state's
    // own display wins even if an error is set.
    if (const ErrorPtr error = engine.error(); error && state == DictationState::idle) {
        const bool canRetry = engine.failedAudioURL().has_value();
        // An unset isTrayShown counts as a tray, so the hint names the home window only when the
        // callback returns false.
        const auto retryPlace = !isTrayShown || isTrayShown() ? PillDisplayState::RetryPlace::trayMenu
                                                              : PillDisplayState::RetryPlace::homeWindow;
        // An error replaces every pending timer, the refused-hold notice included, so only its own
        // errorHold hides it.
        deliveredTask_.cancel();
        errorDismissTask_.cancel();
        refusedHoldTask_.cancel();
        showingRefusedHold_ = false;
        window_->show(PillDisplayState::error(pillMessage(error), canRetry, retryPlace));
        scheduleErrorDismiss();
        return;
    }

    switch (state) {
    case DictationState::idle: {
        refusedHoldTask_.cancel();
        showingRefusedHold_ = false;
        transcribingStartedAt_.reset();
        const std::optional<QString> text = engine.lastTranscription();
        // A non-empty last transcription shows the outcome; an absent or empty one hides the pill.
        if (text && !text->isEmpty())
            showDelivered();
        else
            window_->hide();
        break;
    }
    case DictationState::recording:
        deliveredTask_.cancel();
        errorDismissTask_.cancel();
        refusedHoldTask_.cancel();
        showingRefusedHold_ = false;
        transcribingStartedAt_.reset();
        // Until the engine has its start time the pill is left as it is.
        if (const std::optional<QDateTime> startedAt = engine.recordingStartedAt())
            window_->show(PillDisplayState::recording(*startedAt, AppSettings::showTimerOnPill()));
        break;
    case DictationState::transcribing:
        deliveredTask_.cancel();
        errorDismissTask_.cancel();
        // Only the move into transcribing stamps the start. Later updates in the same
        // transcription keep it, so the seconds are not reset.
        if (lastState_ != DictationState::transcribing)
            transcribingStartedAt_ = Clock::shared().now();
        // Comparing with refusedHoldShown_ shows each refused hold once: later updates carrying
        // the same timestamp fall through to the transcribing display.
        if (const std::optional<QDateTime> refused = engine.lastRefusedHoldAt();
            refused && refused != refusedHoldShown_) {
            // The user is speaking into a hold that records nothing: said at once, in the
            // error's style (no retry: nothing was kept), then the transcription shows again.
            refusedHoldShown_ = refused;
            showingRefusedHold_ = true;
            window_->show(PillDisplayState::error(refusedHoldMessage, false));
            // The guarded pointer keeps a controller destroyed during the sleep from being
            // touched, and a cancelled task leaves the notice to whatever replaced it.
            refusedHoldTask_ = spawnTask(
                [self = QPointer<PillController>(this)](CancellationToken token) -> QCoro::Task<void> {
                    // Named (GCC 12, see Task.h).
                    auto sleeping = Clock::shared().sleep(refusedHoldHold, token);
                    co_await std::move(sleeping);
                    if (!token.isCancelled() && self)
                        self->endRefusedHoldNotice();
                });
        } else if (!showingRefusedHold_) {
            window_->show(
                PillDisplayState::transcribing(transcribingStartedAt_.value_or(Clock::shared().now())));
        }
        break;
    }
    lastState_ = state;
}

void PillController::endRefusedHoldNotice()
{
    showingRefusedHold_ = false;
    update();
}

std::pair<PillDisplayState, std::chrono::milliseconds> PillController::outcomeDisplay(
    const std::optional<FocusPaster::DeliveryMode> &mode)
{
    // Only a known mode that did not paste counts as copied. No mode gives delivered for 500 ms,
    // and an unpasted one gives copied for 2500 ms.
    if (mode && !mode->isPasted())
        return {PillDisplayState::copied(), copiedHold};
    return {PillDisplayState::delivered(), deliveredHold};
}

void PillController::showDelivered()
{
    // Cancelled first, so an earlier delivered hide cannot cut this display short.
    deliveredTask_.cancel();
    const auto [display, hold] = outcomeDisplay(DictationManager::shared().lastDeliveryMode());
    window_->show(display);
    deliveredTask_ = hideAfter(hold);
}

void PillController::scheduleErrorDismiss()
{
    errorDismissTask_.cancel();
    errorDismissTask_ = hideAfter(errorHold);
}

// A task cancelled at any moment before its hold has passed never hides the pill.
TaskHandle PillController::hideAfter(std::chrono::milliseconds hold)
{
    return spawnTask(
        [self = QPointer<PillController>(this), hold](CancellationToken token) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto sleeping = Clock::shared().sleep(hold, token);
            co_await std::move(sleeping);
            // Both checks are needed: a cancellation that comes during the sleep, or a controller
            // already gone, must not hide the window.
            if (!token.isCancelled() && self)
                self->window_->hide();
        });
}

QString PillController::pillMessage(const ErrorPtr &error)
{
    // A null error still gives the pill a text.
    if (!error)
        return u"Error"_s;
    if (const auto *transcription = errorAs<TranscriptionError>(error)) {
        switch (transcription->errorCase()) {
        case TranscriptionError::Case::invalidKey:
            return u"Invalid API key"_s;
        case TranscriptionError::Case::quotaExceeded:
            return u"Quota exceeded"_s;
        case TranscriptionError::Case::httpError:
            // The status goes into the text as it is, so a status of 429 reads "HTTP 429".
            return u"HTTP %1"_s.arg(transcription->status());
        case TranscriptionError::Case::badResponse:
            return u"Bad response"_s;
        }
    }
    if (const auto *own = errorAs<WendleError>(error)) {
        switch (own->errorCase()) {
        case WendleError::Case::notRecording:
            return u"Not recording"_s;
        case WendleError::Case::noAPIKey:
            return u"No API key"_s;
        case WendleError::Case::nothingToRetry:
            return u"Nothing to retry"_s;
        case WendleError::Case::recordingTooLarge:
            return u"Over the 25 MB upload limit"_s;
        }
    }
    if (const auto *network = errorAs<NetworkError>(error)) {
        switch (network->code()) {
        case NetworkError::Code::notConnectedToInternet:
            return u"No internet"_s;
        case NetworkError::Code::timedOut:
            return u"Request timed out"_s;
        case NetworkError::Code::networkConnectionLost:
            return u"Connection lost"_s;
        case NetworkError::Code::cannotConnectToHost:
        case NetworkError::Code::cannotFindHost:
            return u"Can't reach OpenAI"_s;
        case NetworkError::Code::secureConnectionFailed:
        case NetworkError::Code::cancelled:
        case NetworkError::Code::other:
            return u"Network failed"_s;
        }
    }
    // Errors of any other type show their full description.
    return error->errorDescription();
}

} // namespace wendle
