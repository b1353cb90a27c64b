#pragma once

#include "core/Error.h"
#include "core/Observation.h"
#include "core/Shared.h"
#include "core/Task.h"
#include "engine/EngineEnums.h"
#include "engine/FocusPaster.h"
#include "engine/RecentTranscript.h"
#include "engine/Transcriber.h"
#include "engine/TranscriptionClient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace wendle {

class KeychainService;
class ModelManager;
class NetworkMonitor;
class RecentTranscriptStore;
class RecordingService;
class SoundPlayer;
class SpeechRecognizer;

// Runs one dictation at a time through idle, recording and transcribing: records while the fn
// key is held, throws away a recording in which nobody spoke, has the recording transcribed by
// the cloud or the on-device engine, keeps the text in the history, delivers it at the cursor
// or on the clipboard, and deletes the audio. A failed transcription keeps its recording for a
// retry. Everything the user must see is left in the observable properties; the manager shows
// nothing itself. A dictation still waiting when the manager goes ends with CancellationError.
// Main thread only.
class DictationManager final : public QObject {
    Q_OBJECT

public:
    using CloudTranscriberFactory = std::function<std::unique_ptr<Transcriber>(
        const QString &apiKey, const QString &model, const std::optional<QString> &language,
        const std::optional<QString> &prompt)>;
    using LocalTranscriberFactory = std::function<std::unique_ptr<Transcriber>(
        std::shared_ptr<SpeechRecognizer> recognizer, const std::optional<QString> &language)>;

    // What the manager works with; it owns none of them.
    struct Services {
        RecordingService *recordingService = nullptr;
        KeychainService *keychain = nullptr;
        FocusPaster *focusPaster = nullptr;
        RecentTranscriptStore *recentTranscripts = nullptr;
        SoundPlayer *soundPlayer = nullptr;
        // Looked up at each use, so that neither is created before a dictation needs it.
        std::function<ModelManager &()> modelManager;
        std::function<NetworkMonitor &()> networkMonitor;
        CloudTranscriberFactory transcriberFactory = defaultTranscriberFactory;
        LocalTranscriberFactory localTranscriberFactory = defaultLocalTranscriberFactory;
        // Called when a recording starts that the cloud engine may transcribe: opens the
        // connection its request will take, so the handshakes are over before the release.
        std::function<void()> prepareCloudConnection = TranscriptionClient::prepareConnection;
    };

    explicit DictationManager(Services services, QObject *parent = nullptr);
    // Deletes the recording kept for a retry (and one whose stop failed), as the application
    // quits too: nothing can use it afterwards, and it holds the user's voice.
    ~DictationManager() override;

    // Shared<DictationManager>: the manager over the real services in the program, created on
    // first use.
    static DictationManager &shared() { return Shared<DictationManager>::get(); }

    static std::unique_ptr<Transcriber> defaultTranscriberFactory(const QString &apiKey, const QString &model,
                                                                  const std::optional<QString> &language,
                                                                  const std::optional<QString> &prompt);
    static std::unique_ptr<Transcriber> defaultLocalTranscriberFactory(
        std::shared_ptr<SpeechRecognizer> recognizer, const std::optional<QString> &language);

    DictationState state() const { return state_.get(); }
    std::optional<QString> lastTranscription() const { return lastTranscription_.get(); }
    std::optional<FocusPaster::DeliveryMode> lastDeliveryMode() const { return lastDeliveryMode_.get(); }
    ErrorPtr error() const { return error_.get(); }
    std::optional<QUrl> failedAudioURL() const { return failedAudioURL_.get(); }
    std::optional<QDateTime> recordingStartedAt() const { return recordingStartedAt_.get(); }
    std::optional<QUrl> currentFileURL() const { return currentFileURL_.get(); }
    // When a hold last began while a dictation was still being transcribed: that hold is not
    // recorded (one dictation at a time), and the status surfaces say so at once.
    std::optional<QDateTime> lastRefusedHoldAt() const { return lastRefusedHoldAt_.get(); }
    // Called after each change of state().
    [[nodiscard]] Subscription observeState(std::function<void()> callback)
    {
        return state_.subscribe(std::move(callback));
    }

    // From idle only: starts the recorder. A failure is stored in error() and thrown. While a
    // dictation is being transcribed the hold is refused and lastRefusedHoldAt() set.
    QCoro::Task<void> startRecording();
    // From recording: stops and transcribes; the text, or the empty string for a silent
    // recording. A release that arrives while the start is still pending waits for it, so a
    // quick tap never leaves the microphone recording. Throws WendleError::notRecording when
    // nothing records (not stored), else stores and throws the failure.
    QCoro::Task<QString> stopAndTranscribe();
    // Transcribes the kept recording of the last failure again; the empty string while busy.
    QCoro::Task<QString> retryLast();
    // Stops and discards a running recording.
    void cancelRecording();

    // Starts preparing the on-device model that "auto" falls back to (always the base size).
    static void prepareLocalFallback();

    struct TranscriptionOutcome {
        QString text;
        RecentTranscriptEngine engine = RecentTranscriptEngine::openAI;
    };
    // Chooses the engine for the mode and the facts of the moment (a stored key, the local
    // model's readiness, the network) and runs it; in auto a failed cloud request falls back
    // to a ready local model. Throws what the chosen engine throws; stores nothing.
    QCoro::Task<TranscriptionOutcome> runTranscription(QUrl file, TranscriptionMode mode,
                                                       std::optional<QString> language);

Q_SIGNALS:
    // A start has finished, successfully or not.
    void startSettled();

private:
    // Ends every dictation and retry, whatever its outcome; callers set the outcome's
    // properties first.
    void returnToIdle();
    // Stores the failure being handled as error() and logs it; call only inside a catch block.
    void storeFailure(const char *what);
    QCoro::Task<QString> transcribe(QUrl file);
    // Whether the engine choice may pick the cloud for a recording that stops now, judged from
    // the mode, whether a key is stored (not the key) and the network.
    QCoro::Task<bool> mayUseCloud(CancellationToken alive);
    QCoro::Task<QString> runLocal(QUrl file, std::optional<QString> language);
    static void removeFile(const QUrl &file);
    void removeKeptRecordings();

    Services services_;
    int pendingStarts_ = 0;

    Observable<DictationState> state_{DictationState::idle};
    Observable<std::optional<QString>> lastTranscription_;
    Observable<std::optional<FocusPaster::DeliveryMode>> lastDeliveryMode_;
    Observable<ErrorPtr, NotifyPolicy::everyWrite> error_;
    Observable<std::optional<QUrl>> failedAudioURL_;
    Observable<std::optional<QDateTime>> recordingStartedAt_;
    Observable<std::optional<QUrl>> currentFileURL_;
    Observable<std::optional<QDateTime>> lastRefusedHoldAt_;
    // Last, so it goes first: the manager's coroutines still waiting end while the rest of
    // the manager is there, and touch none of it once they see the cancellation.
    TaskScope tasks_;
};

} // namespace wendle
