#include "DictationManager.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/NetworkError.h"
#include "core/SoundPlayer.h"
#include "engine/AppSettings.h"
#include "engine/KeychainService.h"
#include "engine/LocalTranscriber.h"
#include "engine/LocalTranscriberError.h"
#include "engine/ModelManager.h"
#include "engine/NetworkMonitor.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/RecordingError.h"
#include "engine/RecordingService.h"
#include "engine/Settings.h"
#include "engine/TranscriptionClient.h"
#include "engine/TranscriptionError.h"
#include "engine/WendleError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace wendle {

using namespace Qt::StringLiterals;

namespace {

// A recording whose loudest moment stayed below this is nobody speaking. NaN compares false
// and so counts as speech.
constexpr float kSilenceThresholdDecibels = -45.0f;

bool isLocalModelReady(ModelManager &models, LocalWhisperModel size)
{
    const auto &states = models.states();
    const auto entry = states.find(size);
    return entry != states.end() && entry->second.stateCase() == ModelManager::State::Case::ready;
}

// What the log may say of a failure: its kind, its case and its HTTP status. A service's own
// message is left out, since it can quote part of the key; the program's own texts name no key
// and no transcript.
QString failureSummary(const Error &error)
{
    if (const auto *e = errorAs<TranscriptionError>(error)) {
        switch (e->errorCase()) {
        case TranscriptionError::Case::invalidKey:
            return u"TranscriptionError.invalidKey"_s;
        case TranscriptionError::Case::quotaExceeded:
            return u"TranscriptionError.quotaExceeded"_s;
        case TranscriptionError::Case::httpError:
            return u"TranscriptionError.httpError, status %1"_s.arg(e->status());
        case TranscriptionError::Case::badResponse:
            return u"TranscriptionError.badResponse"_s;
        }
    }
    if (const auto *e = errorAs<NetworkError>(error))
        return u"NetworkError.%1"_s.arg(QLatin1StringView(e->codeName()));
    if (const auto *e = errorAs<WendleError>(error))
        return u"WendleError: "_s + e->errorDescription();
    if (const auto *e = errorAs<LocalTranscriberError>(error))
        return u"LocalTranscriberError: "_s + e->errorDescription();
    if (const auto *e = errorAs<RecordingError>(error))
        return u"RecordingError: "_s + e->errorDescription();
    if (errorAs<CancellationError>(error))
        return u"cancelled"_s;
    return u"error: "_s + error.errorDescription();
}

} // namespace

DictationManager::DictationManager(Services services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
{
    if (!services_.modelManager)
        services_.modelManager = []() -> ModelManager & { return ModelManager::shared(); };
    if (!services_.networkMonitor)
        services_.networkMonitor = []() -> NetworkMonitor & { return NetworkMonitor::shared(); };
    // The shared manager is never destroyed: the application's end is when its kept
    // recordings go.
    if (auto *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DictationManager::removeKeptRecordings);
}

DictationManager::~DictationManager()
{
    // A transcription still waiting ends with the manager; a file it has open stays readable.
    for (const std::optional<QUrl> &left : {failedAudioURL_.peek(), currentFileURL_.peek()}) {
        if (left)
            removeFile(*left);
    }
}

void DictationManager::removeKeptRecordings()
{
    for (const std::optional<QUrl> &left : {failedAudioURL_.peek(), currentFileURL_.peek()}) {
        if (left)
            removeFile(*left);
    }
    failedAudioURL_.set(std::nullopt);
    currentFileURL_.set(std::nullopt);
}

std::unique_ptr<Transcriber> DictationManager::defaultTranscriberFactory(
    const QString &apiKey, const QString &model, const std::optional<QString> &language,
    const std::optional<QString> &prompt)
{
    return std::make_unique<TranscriptionClient>(apiKey, model, language, prompt);
}

std::unique_ptr<Transcriber> DictationManager::defaultLocalTranscriberFactory(
    std::shared_ptr<SpeechRecognizer> recognizer, const std::optional<QString> &language)
{
    return std::make_unique<LocalTranscriber>(std::move(recognizer), language);
}

void DictationManager::removeFile(const QUrl &file)
{
    // A recording that cannot be deleted is left where it is; the dictation goes on.
    QFile::remove(file.toLocalFile());
}

QCoro::Task<void> DictationManager::startRecording()
{
    if (state_.peek() != DictationState::idle) {
        // A hold while the last one is transcribed: one dictation at a time, but the user who
        // is already speaking must know at once that this is not being recorded.
        if (state_.peek() == DictationState::transcribing) {
            qCInfo(lcTranscribe, "hold not recorded: still transcribing");
            lastRefusedHoldAt_.set(Clock::shared().now());
        }
        co_return;
    }
    // Copied into the frame: after each wait it says whether the manager is still there.
    const CancellationToken alive = tasks_.token();
    // Only the latest failure can be retried: the recording it kept (or one whose stop failed)
    // is of no more use once a new one starts, and it holds the user's voice.
    for (const std::optional<QUrl> &left : {failedAudioURL_.peek(), currentFileURL_.peek()}) {
        if (left)
            removeFile(*left);
    }
    currentFileURL_.set(std::nullopt);
    error_.set(nullptr);
    failedAudioURL_.set(std::nullopt);
    ++pendingStarts_;
    QUrl file;
    try {
        // Named (GCC 12, see Task.h).
        auto starting = services_.recordingService->start();
        file = co_await std::move(starting);
    } catch (...) {
        if (alive.isCancelled())
            throw;
        --pendingStarts_;
        storeFailure("the recording could not start");
        Q_EMIT startSettled();
        throw;
    }
    alive.checkCancelled();
    --pendingStarts_;
    currentFileURL_.set(file);
    recordingStartedAt_.set(Clock::shared().now());
    state_.set(DictationState::recording);
    Q_EMIT startSettled();
    if (!services_.prepareCloudConnection)
        co_return;
    // Named (GCC 12, see Task.h).
    auto judging = mayUseCloud(alive);
    const bool cloud = co_await std::move(judging);
    if (cloud && !alive.isCancelled() && state_.peek() == DictationState::recording)
        services_.prepareCloudConnection();
}

QCoro::Task<bool> DictationManager::mayUseCloud(CancellationToken alive)
{
    // The engine choice's rules, minus the model's readiness, which never keeps a key from
    // the cloud. The key itself is read at the release, as the choice reads it.
    const TranscriptionMode mode = AppSettings::transcriptionMode();
    if (mode == TranscriptionMode::localOnly)
        co_return false;
    // Named (GCC 12, see Task.h).
    auto searching = services_.keychain->contains(KeychainAccount::openAIAPIKey(), alive);
    if (!co_await std::move(searching) || alive.isCancelled())
        co_return false;
    co_return mode == TranscriptionMode::onlineOnly || services_.networkMonitor().isOnline();
}

QCoro::Task<QString> DictationManager::stopAndTranscribe()
{
    // The recorder's start may still be waiting (for the sound server, or the user's answer to
    // the microphone question) when the key is released: stopping then, not dropping the
    // release, keeps a quick tap from leaving the microphone on.
    const CancellationToken alive = tasks_.token();
    while (state_.peek() != DictationState::recording && pendingStarts_ > 0) {
        // Named (GCC 12, see Task.h).
        auto settled = waitForSignal(this, &DictationManager::startSettled, alive);
        co_await std::move(settled);
    }
    if (state_.peek() != DictationState::recording)
        throw WendleError(WendleError::Case::notRecording);

    QUrl file;
    try {
        file = services_.recordingService->stop();
    } catch (...) {
        // currentFileURL keeps the recording that was started.
        storeFailure("the recording could not be finished");
        returnToIdle();
        throw;
    }
    const bool silent = services_.recordingService->lastRecordingPeakDecibels() < kSilenceThresholdDecibels;

    // A recording the sound server cut off is not what the user said: it is never transcribed
    // and delivered as if whole. The part recorded is kept for a retry when anyone spoke in it.
    if (const QString cut = services_.recordingService->lastRecordingInterruption(); !cut.isEmpty()) {
        if (silent) {
            removeFile(file);
            currentFileURL_.set(std::nullopt);
        } else {
            failedAudioURL_.set(file);
        }
        try {
            throw RecordingError(RecordingError::Case::interrupted, cut);
        } catch (...) {
            storeFailure("the recording was cut off");
            returnToIdle();
            throw;
        }
    }
    state_.set(DictationState::transcribing);

    if (silent) {
        removeFile(file);
        currentFileURL_.set(std::nullopt);
        failedAudioURL_.set(std::nullopt);
        returnToIdle();
        co_return QString();
    }

    QString text;
    try {
        // Named (GCC 12, see Task.h).
        auto transcribing = transcribe(file);
        text = co_await std::move(transcribing);
    } catch (...) {
        if (alive.isCancelled())
            throw;
        // The recording is kept for a retry; currentFileURL still names it.
        storeFailure("dictation failed");
        failedAudioURL_.set(file);
        returnToIdle();
        throw;
    }
    removeFile(file);
    currentFileURL_.set(std::nullopt);
    failedAudioURL_.set(std::nullopt);
    returnToIdle();
    co_return text;
}

QCoro::Task<QString> DictationManager::retryLast()
{
    if (!failedAudioURL_.peek())
        throw WendleError(WendleError::Case::nothingToRetry);
    if (state_.peek() != DictationState::idle)
        co_return QString();
    const QUrl file = *failedAudioURL_.peek();
    const CancellationToken alive = tasks_.token();
    error_.set(nullptr);
    state_.set(DictationState::transcribing);

    QString text;
    try {
        // Named (GCC 12, see Task.h).
        auto transcribing = transcribe(file);
        text = co_await std::move(transcribing);
    } catch (...) {
        if (alive.isCancelled())
            throw;
        // failedAudioURL and its file stay, so the user can retry again.
        storeFailure("retry failed");
        returnToIdle();
        throw;
    }
    removeFile(file);
    failedAudioURL_.set(std::nullopt);
    returnToIdle();
    co_return text;
}

void DictationManager::cancelRecording()
{
    if (state_.peek() != DictationState::recording)
        return;
    try {
        removeFile(services_.recordingService->stop());
    } catch (...) {}
    currentFileURL_.set(std::nullopt);
    returnToIdle();
}

void DictationManager::storeFailure(const char *what)
{
    ErrorPtr error = currentError();
    qCWarning(lcTranscribe).noquote() << u"%1: %2"_s.arg(QLatin1StringView(what), failureSummary(*error));
    error_.set(std::move(error));
}

void DictationManager::returnToIdle()
{
    // state last: an observer of state reads the other properties as the dictation left them.
    recordingStartedAt_.set(std::nullopt);
    state_.set(DictationState::idle);
}

QCoro::Task<QString> DictationManager::transcribe(QUrl file)
{
    const TranscriptionMode mode = AppSettings::transcriptionMode();
    const std::optional<QString> language = AppSettings::transcriptionLanguageCode();
    const CancellationToken alive = tasks_.token();
    // The paste gets ready while the transcript is made, and stays so until it is delivered.
    const std::shared_ptr<void> pasteReady = services_.focusPaster->prepare(AppSettings::pasteAtCursor());
    // Named (GCC 12, see Task.h).
    auto running = runTranscription(file, mode, language);
    const TranscriptionOutcome outcome = co_await std::move(running);
    alive.checkCancelled();
    // The text comes from outside; from here on, what is shown, kept and pasted is the same.
    const QString text = FocusPaster::pasteableText(outcome.text);

    lastTranscription_.set(text);
    if (text.isEmpty()) {
        lastDeliveryMode_.set(std::nullopt);
        co_return text;
    }
    services_.recentTranscripts->add(text, outcome.engine, language);
    qCDebug(lcTiming, "history saved");
    // Named (GCC 12, see Task.h).
    auto delivering = services_.focusPaster->deliver(text, AppSettings::pasteAtCursor());
    const FocusPaster::DeliveryMode delivered = co_await std::move(delivering);
    alive.checkCancelled();
    lastDeliveryMode_.set(delivered);
    if (Settings::playSoundOnFinish.read())
        services_.soundPlayer->play(u"Tink"_s);
    co_return text;
}

QCoro::Task<DictationManager::TranscriptionOutcome> DictationManager::runTranscription(
    QUrl file, TranscriptionMode mode, std::optional<QString> language)
{
    const CancellationToken alive = tasks_.token();
    // All five facts are read before any engine runs, whatever the mode. A keyring that
    // cannot give the key (locked, or not answering) counts as no key, but where no key would
    // stop the dictation, its own failure is what the user is told: the key may well be stored.
    std::optional<QString> apiKey;
    ErrorPtr keyFailure;
    try {
        // Named (GCC 12, see Task.h).
        auto reading = services_.keychain->read(KeychainAccount::openAIAPIKey(), alive);
        apiKey = co_await std::move(reading);
    } catch (const KeychainError &) {
        keyFailure = currentError();
    }
    alive.checkCancelled();
    qCDebug(lcTiming, "key read");
    if (apiKey && apiKey->isEmpty())
        apiKey.reset();
    const auto noKey = [&keyFailure]() -> std::exception_ptr {
        if (keyFailure)
            return std::make_exception_ptr(*errorAs<KeychainError>(keyFailure));
        return std::make_exception_ptr(WendleError(WendleError::Case::noAPIKey));
    };
    ModelManager &models = services_.modelManager();
    const LocalWhisperModel size = AppSettings::localWhisperModel();
    const bool localReady = isLocalModelReady(models, size);
    const bool online = services_.networkMonitor().isOnline();
    const std::optional<QString> prompt = AppSettings::vocabularyHint();

    bool cloud = false;
    switch (mode) {
    case TranscriptionMode::auto_:
        if (!online) {
            if (!localReady)
                throw LocalTranscriberError::modelNotReady();
        } else if (apiKey) {
            cloud = true;
        } else if (!localReady) {
            std::rethrow_exception(noKey());
        }
        break;
    case TranscriptionMode::onlineOnly:
        if (!apiKey)
            std::rethrow_exception(noKey());
        cloud = true;
        break;
    case TranscriptionMode::localOnly:
        if (!localReady)
            throw LocalTranscriberError::modelNotReady();
        break;
    }

    if (cloud) {
        try {
            // Checked here, not left to the service: it would answer only after the whole
            // upload. In auto the on-device model takes over below, as for any cloud failure.
            if (QFileInfo(file.toLocalFile()).size() > TranscriptionClient::maxFileBytes)
                throw WendleError(WendleError::Case::recordingTooLarge);
            // The cloud model is read only when the cloud engine is about to run.
            const std::unique_ptr<Transcriber> transcriber =
                services_.transcriberFactory(*apiKey, AppSettings::transcriptionModelID(), language, prompt);
            // Named, and so is the text before it goes into the outcome (GCC 12, see Task.h).
            auto transcribing = transcriber->transcribe(file, alive);
            QString text = co_await std::move(transcribing);
            co_return TranscriptionOutcome{std::move(text), RecentTranscriptEngine::openAI};
        } catch (...) {
            // Only auto falls back, and only to a model that was ready before the request.
            if (alive.isCancelled() || mode != TranscriptionMode::auto_ || !localReady)
                throw;
            qCInfo(lcTranscribe).noquote()
                << u"cloud transcription failed (%1); the on-device model takes over"_s.arg(
                       failureSummary(*currentError()));
        }
    }
    // Named (GCC 12, see Task.h).
    auto runningLocally = runLocal(file, language);
    QString text = co_await std::move(runningLocally);
    co_return TranscriptionOutcome{std::move(text), RecentTranscriptEngine::local};
}

QCoro::Task<QString> DictationManager::runLocal(QUrl file, std::optional<QString> language)
{
    // The size stored now, which may differ from the one whose readiness was weighed.
    const LocalWhisperModel size = AppSettings::localWhisperModel();
    const CancellationToken alive = tasks_.token();
    // Named (GCC 12, see Task.h).
    auto loading = services_.modelManager().recognizer(size);
    std::shared_ptr<SpeechRecognizer> recognizer = co_await std::move(loading);
    alive.checkCancelled();
    const std::unique_ptr<Transcriber> transcriber =
        services_.localTranscriberFactory(std::move(recognizer), language);
    // Named (GCC 12, see Task.h).
    auto transcribing = transcriber->transcribe(file, alive);
    co_return co_await std::move(transcribing);
}

void DictationManager::prepareLocalFallback()
{
    // Onboarding reaches the manager through shared(); the call creates it, as the first use
    // would.
    (void)shared();
    ModelManager &models = ModelManager::shared();
    const auto &states = models.states();
    const auto entry = states.find(LocalWhisperModel::base);
    using Case = ModelManager::State::Case;
    if (entry != states.end() && entry->second.stateCase() == Case::failed)
        return;
    Settings::localFallbackPreparationStarted.write(true);
    if (entry == states.end() || entry->second.stateCase() == Case::notDownloaded)
        models.download(LocalWhisperModel::base);
}

} // namespace wendle
