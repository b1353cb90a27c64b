/*
 * Tracks, for each local Whisper model size, whether its files are absent, downloading, being
 * prepared, ready or failed, and loads recognizers from them. Disk scans record valid variant
 * folders in downloadedFolders_, and a size's resting state follows from that table. Downloads run
 * as cancellable tasks that go through the repository download, a folder check and a prewarm,
 * writing states_ at each step. currentTaskIds_ ties each size to its one running task by id, so a
 * stale task's late progress, failure or end changes nothing. lifetime_ serves only as a weak
 * token that tasks and queued calls check after each wait.
 */
#include "ModelManager.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/ModelComponents.h"
#include "engine/LocalTranscriberError.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <cmath>

namespace wendle {

using namespace Qt::StringLiterals;

namespace {

// Whether path holds any data: a non-empty file, or a directory with one somewhere below it.
bool holdsData(const QString &path)
{
    // A plain file counts only if it is non-empty. A missing path, an empty directory, or one
    // holding only zero-byte files (hidden ones included) gives false, and the walk stops at the
    // first non-empty file.
    const QFileInfo info(path);
    if (info.isFile())
        return info.size() > 0;
    if (!info.isDir())
        return false;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().size() > 0)
            return true;
    }
    return false;
}

// A recognizer of the variant in folder, from what is on disk only (no download); prewarm and
// load are left to the caller.
SpeechRecognizerConfig recognizerConfig(LocalWhisperModel size, const QString &folder)
{
    SpeechRecognizerConfig config;
    config.modelName = ModelManager::variantName(size);
    config.modelFolder = folder;
    config.verbose = true;
    config.logLevel = u"info"_s;
    config.load = false;
    config.download = false;
    config.backgroundDownload = false;
    return config;
}

} // namespace

int ModelManager::State::percent() const
{
    // The negated comparison also catches NaN, which is neither below 0 nor at or above it; any
    // state but downloading shows 0.
    if (case_ != Case::downloading || !(progress_ >= 0))
        return 0;
    // So 1.3 shows 100, and with the tolerance below, 0.29 shows 29 while 0.286 still shows 28.
    if (progress_ > 1)
        return 100;
    // 0.29 × 100 is 28.999999999999996 in binary floating point; a tolerance far below one
    // percent lets a fraction show its own whole percent without rounding 28.6 up.
    return int(std::floor(progress_ * 100 + 1e-9));
}

ModelManager::ModelManager(std::shared_ptr<ModelRepository> repository,
                           std::shared_ptr<SpeechRecognizerFactory> factory, QString modelsRoot)
    : repository_(std::move(repository))
    , factory_(std::move(factory))
    , modelsRoot_(std::move(modelsRoot))
{
    QDir().mkpath(modelsRoot_);
    refresh();
}

ModelManager::~ModelManager()
{
    // First cut the tasks off, so a cancellation that resumes one at once finds no manager;
    // downloads_ then ends them.
    lifetime_.reset();
}

QString ModelManager::modelsRoot()
{
    // Computed once per process. When the platform reports no writable data location, the home
    // directory's .local/share is used as the base.
    static const QString root = [] {
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty())
            base = QDir::homePath() + u"/.local/share"_s;
        return QDir(base).filePath(u"Wendle/WhisperModels"_s);
    }();
    return root;
}

QString ModelManager::variantName(LocalWhisperModel size)
{
    return u"openai_whisper-"_s + rawValue(size);
}

const QStringList &ModelManager::componentNames()
{
    static const QStringList names{ModelComponents::audioEncoder(), ModelComponents::textDecoder(),
                                   ModelComponents::melSpectrogram()};
    return names;
}

bool ModelManager::isValidModelFolder(const QString &path)
{
    // Only checks that each component name is present as an entry; whether it holds data is left
    // to emptyComponents.
    if (!QFileInfo(path).isDir())
        return false;
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : componentNames())
        if (!entries.contains(name))
            return false;
    return true;
}

QStringList ModelManager::emptyComponents(const QString &folder)
{
    QStringList empty;
    for (const QString &name : componentNames())
        if (!holdsData(QDir(folder).filePath(name)))
            empty.append(name);
    return empty;
}

ModelManager::State ModelManager::state(LocalWhisperModel size) const
{
    const StateTable &table = states_.get();
    const auto it = table.find(size);
    return it == table.end() ? State::notDownloaded() : it->second;
}

ModelManager::State ModelManager::restingState(LocalWhisperModel size) const
{
    // Follows only the recorded folders, without looking at the disk again; load re-checks the
    // folder before use.
    return downloadedFolders_.peek().contains(size) ? State::ready() : State::notDownloaded();
}

void ModelManager::writeState(LocalWhisperModel size, State state)
{
    states_.mutate([&](StateTable &table) { table.insert_or_assign(size, std::move(state)); });
}

void ModelManager::scanDisk()
{
    // Hidden entries are neither reported nor entered. Only directories can be variant
    // folders, so files are not listed at all.
    QDirIterator it(modelsRoot_, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        // A match counts only when all components are present and hold data. Entries are only
        // added or replaced, so when several matching folders exist the last one walked is kept,
        // and a folder gone from disk stays recorded.
        for (LocalWhisperModel size : allCases<LocalWhisperModel>()) {
            if (name != variantName(size) || !isValidModelFolder(path) || !emptyComponents(path).isEmpty())
                continue;
            downloadedFolders_.mutate([&](FolderTable &table) { table.insert_or_assign(size, path); });
            qCInfo(lcModels, "scan found %s at %s", qUtf8Printable(rawValue(size)), qUtf8Printable(path));
        }
    }
}

void ModelManager::refresh()
{
    scanDisk();
    for (LocalWhisperModel size : allCases<LocalWhisperModel>()) {
        const auto it = states_.peek().find(size);
        // A size mid-download keeps its progress; every other size, a failed one included, drops
        // back to its resting state.
        if (it != states_.peek().end() && it->second.isDownloading())
            continue;
        writeState(size, restingState(size));
    }
}

void ModelManager::cancelDownload(LocalWhisperModel size)
{
    // The id goes first, so the cancelled task, when it next runs, no longer counts as current and
    // leaves alone the state written below.
    currentTaskIds_.erase(size);
    if (auto it = tasks_.peek().find(size); it != tasks_.peek().end()) {
        TaskHandle handle = it->second;
        handle.cancel();
        tasks_.mutate([&](TaskTable &table) { table.erase(size); });
    }
    writeState(size, restingState(size));
}

void ModelManager::clearFailure(LocalWhisperModel size)
{
    const auto it = states_.peek().find(size);
    // Only a failed state is cleared; a download in progress or a ready size is left as it is.
    if (it == states_.peek().end() || it->second.stateCase() != State::Case::failed)
        return;
    writeState(size, restingState(size));
}

bool ModelManager::isCurrentTask(LocalWhisperModel size, quint64 id) const
{
    const auto it = currentTaskIds_.find(size);
    return it != currentTaskIds_.end() && it->second == id;
}

void ModelManager::endTask(LocalWhisperModel size, quint64 id)
{
    // A task whose id was replaced (cancelled, then downloaded again) must not remove the newer
    // task's entries.
    if (!isCurrentTask(size, id))
        return;
    currentTaskIds_.erase(size);
    if (tasks_.peek().contains(size))
        tasks_.mutate([&](TaskTable &table) { table.erase(size); });
}

void ModelManager::download(LocalWhisperModel size)
{
    // A size runs at most one task at a time, and that task stays current from download through
    // prewarm; a ready size is not fetched again.
    if (currentTaskIds_.contains(size))
        return;
    if (state(size) == State::ready())
        return;
    writeState(size, State::downloading(0.0));
    // Ids only grow: a first download gets 1, and after a cancel a second one gets 2, so anything
    // still carrying 1 fails isCurrentTask.
    const quint64 id = ++nextTaskId_;
    currentTaskIds_[size] = id;
    TaskHandle handle = downloads_.spawn([this, size, id](CancellationToken token) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto downloading = runDownload(size, id, token);
        co_await std::move(downloading);
    });
    // A repository that answers without waiting has already ended the task; only a task
    // that still runs is listed.
    if (isCurrentTask(size, id))
        tasks_.mutate([&](TaskTable &table) { table.insert_or_assign(size, handle); });
}

std::function<void(double)> ModelManager::progressCallback(LocalWhisperModel size, quint64 id)
{
    // Called on any thread: read the fraction there, apply it on the main thread.
    return [this, life = std::weak_ptr<int>(lifetime_), size, id](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, life, size, id, fraction] {
                // Drops a fraction that arrives after the manager is gone, after its task was
                // replaced, or once the size has left downloading. Without the last check, a late
                // 0.9 could turn a preparing or ready size back to downloading.
                if (life.expired() || !isCurrentTask(size, id) || !state(size).isDownloading())
                    return;
                writeState(size, State::downloading(fraction));
            },
            Qt::QueuedConnection);
    };
}

QCoro::Task<void> ModelManager::runDownload(LocalWhisperModel size, quint64 id, CancellationToken token)
{
    // The frame outlives the manager when the manager goes first: after every wait, check
    // that it still exists before touching it.
    const std::weak_ptr<int> life = lifetime_;
    const std::shared_ptr<ModelRepository> repository = repository_;
    const QString sizeName = rawValue(size);

    ModelDownloadRequest request;
    request.variant = variantName(size);
    request.downloadBase = modelsRoot_;
    request.repository = repository->defaultRepository();
    request.endpoint = repository->defaultEndpoint();
    request.backgroundDownload = false;
    request.progress = progressCallback(size, id);

    try {
        // Named (GCC 12, see Task.h).
        auto downloading = repository->download(std::move(request), token);
        const QString folder = co_await std::move(downloading);
        // Life is checked before the token: a gone manager ends the frame quietly, while a cancel
        // raised here goes to the catch below.
        if (life.expired())
            co_return;
        token.checkCancelled();
        qCInfo(lcModels, "downloaded %s at %s", qUtf8Printable(sizeName), qUtf8Printable(folder));

        // A folder that lacks a component, or has any component empty, fails the size instead of
        // being recorded.
        if (!isValidModelFolder(folder) || !emptyComponents(folder).isEmpty()) {
            writeState(size, State::failed(u"Download produced empty folder"_s));
            endTask(size, id);
            co_return;
        }
        // The folder is recorded before prewarm, so a cancel during prewarm rests the size at
        // ready rather than notDownloaded.
        downloadedFolders_.mutate([&](FolderTable &table) { table.insert_or_assign(size, folder); });
        writeState(size, State::preparing());

        // Named (GCC 12, see Task.h).
        auto prewarming = prewarm(size, folder);
        co_await std::move(prewarming);
        if (life.expired())
            co_return;
        token.checkCancelled();
        writeState(size, State::ready());
    } catch (const CancellationError &) {
        if (life.expired())
            co_return;
        // If cancelDownload already removed the id, it has already written the resting state, so
        // nothing is written again.
        if (isCurrentTask(size, id))
            writeState(size, restingState(size));
    } catch (...) {
        // After a cancel a failure is the cancellation's echo: the size keeps the resting state
        // the cancel gave it.
        if (life.expired() || !isCurrentTask(size, id))
            co_return;
        const QString description = currentError()->errorDescription();
        qCCritical(lcModels, "download failed %s: %s", qUtf8Printable(sizeName), qUtf8Printable(description));
        writeState(size, State::failed(description));
    }
    // Success, cancellation and failure all end here. The early returns above skip this line
    // either because the manager is gone or, for the empty folder, because the task was already
    // ended.
    endTask(size, id);
}

QCoro::Task<void> ModelManager::prewarm(LocalWhisperModel size, QString folder)
{
    const QString sizeName = rawValue(size);
    const std::shared_ptr<SpeechRecognizerFactory> factory = factory_;
    qCInfo(lcModels, "prewarm begin %s", qUtf8Printable(sizeName));
    const auto start = Clock::shared().monotonic();

    SpeechRecognizerConfig config = recognizerConfig(size, folder);
    config.prewarm = true;
    // The prewarmed recognizer is dropped at once; the first use loads the size again.
    // Named (GCC 12, see Task.h).
    auto creating = factory->create(std::move(config));
    (void)co_await std::move(creating);

    qCInfo(lcModels, "prewarm done %s in %ss", qUtf8Printable(sizeName),
           qUtf8Printable(formatSecondsSince(start)));
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> ModelManager::recognizer(LocalWhisperModel size)
{
    // The cached recognizer serves only the size it was loaded for; any other size is loaded anew
    // and replaces the cache.
    if (loadedRecognizer_.peek() && loadedModel_.peek() == size)
        co_return loadedRecognizer_.peek();
    // Named (GCC 12, see Task.h).
    auto loading = load(size);
    co_return co_await std::move(loading);
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> ModelManager::load(LocalWhisperModel size)
{
    const QString sizeName = rawValue(size);
    const auto found = downloadedFolders_.peek().find(size);
    // No recorded folder, or a recorded folder that is no longer valid, means the model is not
    // ready.
    if (found == downloadedFolders_.peek().end() || !isValidModelFolder(found->second))
        throw LocalTranscriberError::modelNotReady();
    const QString folder = found->second;
    // A truncated model never reaches the recognizer, which may abort the process on one.
    if (const QStringList empty = emptyComponents(folder); !empty.isEmpty()) {
        qCWarning(lcModels, "load refused %s: empty %s", qUtf8Printable(sizeName),
                  qUtf8Printable(empty.join(u", "_s)));
        throw LocalTranscriberError::modelNotReady();
    }

    SpeechRecognizerConfig config = recognizerConfig(size, folder);
    config.load = true;

    qCInfo(lcModels, "load begin %s folder=%s", qUtf8Printable(sizeName), qUtf8Printable(folder));
    const std::weak_ptr<int> life = lifetime_;
    const std::shared_ptr<SpeechRecognizerFactory> factory = factory_;
    const auto start = Clock::shared().monotonic();
    std::shared_ptr<SpeechRecognizer> loaded;
    try {
        // Named (GCC 12, see Task.h).
        auto creating = factory->create(std::move(config));
        loaded = co_await std::move(creating);
    } catch (...) {
        // Whatever the factory throws comes back as modelLoadFailed with that error's description.
        const QString description = currentError()->errorDescription();
        qCCritical(lcModels, "load failed %s: %s", qUtf8Printable(sizeName), qUtf8Printable(description));
        throw LocalTranscriberError::modelLoadFailed(description);
    }
    qCInfo(lcModels, "load done %s in %ss", qUtf8Printable(sizeName),
           qUtf8Printable(formatSecondsSince(start)));
    // The cache is written only while the manager exists; the loaded recognizer is returned either
    // way.
    if (!life.expired()) {
        loadedRecognizer_.set(loaded);
        loadedModel_.set(size);
    }
    co_return loaded;
}

} // namespace wendle
