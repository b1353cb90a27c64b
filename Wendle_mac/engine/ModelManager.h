#pragma once

#include "core/Observation.h"
#include "core/Shared.h"
#include "core/SpeechRecognizer.h"
#include "core/Task.h"
#include "engine/EngineEnums.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace wendle {

// The one owner of the on-device models: which sizes are on disk (a scan of the models root),
// their downloads with progress, the prewarm after a download, and the one loaded recognizer
// the engine transcribes with. Main thread only.
//
// A size's variant folder "openai_whisper-<size>" holds the three model components the
// recognizer loads as one model; the folder check looks only for their names, and a folder is
// used (recorded by the scan or a download, handed to the recognizer) only when none of them
// is empty, since a truncated model can take the whole process down inside the recognizer.
class ModelManager {
public:
    class State {
    public:
        enum class Case {
            downloading,
            failed,
            notDownloaded,
            preparing,
            ready
        };

        static State downloading(double progress) { return State(Case::downloading, progress, {}); }
        static State failed(QString message) { return State(Case::failed, 0.0, std::move(message)); }
        static State notDownloaded() { return State(Case::notDownloaded, 0.0, {}); }
        static State preparing() { return State(Case::preparing, 0.0, {}); }
        static State ready() { return State(Case::ready, 0.0, {}); }

        Case stateCase() const { return case_; }
        // The fraction done while downloading (0 to 1); 0 in every other case.
        double progress() const { return progress_; }
        // The text shown for a failure; empty in every other case.
        const QString &message() const { return message_; }
        bool isDownloading() const { return case_ == Case::downloading; }
        // The whole percent the progress shows wherever a download is reported, truncated: 0.29
        // is 29, 0.999 is 99; a progress outside 0 to 1 (or not a number) is clamped. 0 in every
        // other case.
        int percent() const;

        // Same case, and for downloading the same progress (exact), for failed the same text.
        friend bool operator==(const State &a, const State &b)
        {
            return a.case_ == b.case_ && a.progress_ == b.progress_ && a.message_ == b.message_;
        }

    private:
        State(Case c, double progress, QString message)
            : case_(c)
            , progress_(progress)
            , message_(std::move(message))
        {}
        Case case_;
        double progress_;
        QString message_;
    };

    using StateTable = std::map<LocalWhisperModel, State>;
    using FolderTable = std::map<LocalWhisperModel, QString>;
    using TaskTable = std::map<LocalWhisperModel, TaskHandle>;

    // Creates the models root (a failure is ignored: every size then rests at notDownloaded)
    // and scans it.
    ModelManager(std::shared_ptr<ModelRepository> repository,
                 std::shared_ptr<SpeechRecognizerFactory> factory,
                 QString modelsRoot = ModelManager::modelsRoot());
    // A manager that goes away cancels its downloads; their late steps then touch nothing.
    ~ModelManager();
    ModelManager(const ModelManager &) = delete;
    ModelManager &operator=(const ModelManager &) = delete;

    // Shared<ModelManager>: in the program, the manager over the on-device recognizer and the
    // model hub client, created on first use and living until the process ends.
    static ModelManager &shared() { return Shared<ModelManager>::get(); }

    // "Wendle/WhisperModels" in the user's data folder ($XDG_DATA_HOME), fixed at first use.
    static QString modelsRoot();
    // "openai_whisper-" + the size's raw value: the folder name and the model name.
    static QString variantName(LocalWhisperModel size);
    // The components a variant folder holds, in the order they are looked for.
    static const QStringList &componentNames();
    // The path is a directory whose direct entries include every component name (their kind
    // is not examined). An unlistable directory fails.
    static bool isValidModelFolder(const QString &path);
    // The names of the components of the folder that hold no data (an empty file, or a
    // directory without any bytes in it); a missing component counts as empty.
    static QStringList emptyComponents(const QString &folder);

    // Observable tables; every entry written notifies, equal or not. Outside readers count a
    // missing state as notDownloaded.
    const StateTable &states() const { return states_.get(); }
    State state(LocalWhisperModel size) const;
    const FolderTable &downloadedFolders() const { return downloadedFolders_.get(); }
    const TaskTable &tasks() const { return tasks_.get(); }
    // The cached recognizer and its size; set only by a successful load, never cleared.
    // loadedModel notifies only when its value changes.
    std::optional<LocalWhisperModel> loadedModel() const { return loadedModel_.get(); }
    std::shared_ptr<SpeechRecognizer> loadedRecognizer() const { return loadedRecognizer_.get(); }
    [[nodiscard]] Subscription subscribeStates(std::function<void()> callback)
    {
        return states_.subscribe(std::move(callback));
    }

    // Rescans the models root and sets every size that is not downloading to its resting
    // state (ready when a folder is recorded for it, else notDownloaded).
    void refresh();
    // Cancels the size's download, if any, without waiting for it, and sets its resting state.
    void cancelDownload(LocalWhisperModel size);
    // Replaces a failed state by the resting state; any other state is left alone, unnotified.
    void clearFailure(LocalWhisperModel size);
    // Starts the size's download (nothing while it has one or is ready): progress, folder
    // check, record, prewarm (preparing), ready. Returns at once.
    void download(LocalWhisperModel size);
    // The loaded recognizer of the size, loading it (and replacing the cache) when the cache
    // holds another size or nothing. Throws LocalTranscriberError: modelNotReady when no usable
    // folder is recorded, modelLoadFailed when the recognizer cannot be created.
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> recognizer(LocalWhisperModel size);

private:
    void scanDisk();
    State restingState(LocalWhisperModel size) const;
    void writeState(LocalWhisperModel size, State state);
    bool isCurrentTask(LocalWhisperModel size, quint64 id) const;
    void endTask(LocalWhisperModel size, quint64 id);
    std::function<void(double)> progressCallback(LocalWhisperModel size, quint64 id);
    QCoro::Task<void> runDownload(LocalWhisperModel size, quint64 id, CancellationToken token);
    QCoro::Task<void> prewarm(LocalWhisperModel size, QString folder);
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> load(LocalWhisperModel size);

    std::shared_ptr<ModelRepository> repository_;
    std::shared_ptr<SpeechRecognizerFactory> factory_;
    QString modelsRoot_;

    Observable<StateTable, NotifyPolicy::everyWrite> states_;
    Observable<std::optional<LocalWhisperModel>> loadedModel_;
    Observable<FolderTable, NotifyPolicy::everyWrite> downloadedFolders_;
    Observable<TaskTable, NotifyPolicy::everyWrite> tasks_;
    Observable<std::shared_ptr<SpeechRecognizer>, NotifyPolicy::everyWrite> loadedRecognizer_;

    // The identity of each size's current download. Only the current task of a size writes
    // its state and removes its entry: a download started again right after a cancel must not
    // be undone by the cancelled task's closing steps.
    std::map<LocalWhisperModel, quint64> currentTaskIds_;
    quint64 nextTaskId_ = 0;
    // Tasks and queued progress reports hold this weakly and stop once the manager is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    // Every download not finished yet, a cancelled one whose resume still waits for the event
    // loop too: ended when the manager goes. Last, so it goes first.
    TaskScope downloads_;
};

} // namespace wendle
