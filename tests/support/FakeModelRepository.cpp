/*
 * Plays a download from a script. Each request takes the next queued script or else the default
 * one, and sleeps through its steps while reporting progress. It then fails, hangs until
 * cancelled, or waits a last delay. Finally it writes the variant's component files under the
 * download base and returns that folder.
 */
#include "FakeModelRepository.h"

#include "core/Clock.h"
#include "core/Task.h"

#include <QDir>
#include <QFile>

#include <coroutine>

namespace wendle::test {

namespace {

// Suspends until the token is cancelled, then throws CancellationError.
struct UntilCancelled {
    CancellationToken token;
    bool await_ready() const { return token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The resume is handed to resumeCancelled rather than run inside the callback, so it comes
        // later, as the clock's cancelled sleeps do.
        token.onCancel([this, waiting] { token.resumeCancelled([waiting] { waiting.resume(); }); });
    }
    void await_resume() const { token.checkCancelled(); }
};

} // namespace

QString FakeModelRepository::folderFor(const QString &base, const QString &variant)
{
    // Base /tmp/x with variant base gives /tmp/x/models/test/whisper-models/base.
    return QDir(base).filePath(QStringLiteral("models/test/whisper-models/") + variant);
}

void FakeModelRepository::writeVariantFolder(const QString &path, const QStringList &components,
                                             const QStringList &empty)
{
    QDir().mkpath(path);
    for (const QString &name : components) {
        QFile file(QDir(path).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            throw GenericError(QStringLiteral("cannot write ") + file.fileName());
        // Names listed in empty become zero-byte files, present but holding nothing.
        if (!empty.contains(name))
            file.write("ggml component bytes");
    }
}

QCoro::Task<QString> FakeModelRepository::download(ModelDownloadRequest request, CancellationToken token)
{
    // Every request is recorded before any wait, even one that then fails or is cancelled.
    requests_.push_back(request);
    Script script = defaultScript_;
    if (!queued_.empty()) {
        script = std::move(queued_.front());
        queued_.pop_front();
    }
    // Nothing of this object is touched past the first wait: the test may drop it first.
    try {
        for (const Step &step : script.steps) {
            // Named (GCC 12, see Task.h).
            auto sleeping = wendle::sleep(step.after, token);
            co_await std::move(sleeping);
            if (script.reportFromWorkerThread) {
                // Named (GCC 12, see Task.h).
                auto report = [progress = request.progress, fraction = step.fraction] { progress(fraction); };
                auto reporting = runOffMainThread(std::move(report));
                co_await std::move(reporting);
            } else {
                request.progress(step.fraction);
            }
        }
        // Out of a switch (GCC 12, see Task.h).
        if (script.outcome == Outcome::fail)
            throw GenericError(script.failure);
        if (script.outcome == Outcome::hang) {
            // Named (GCC 12, see Task.h).
            UntilCancelled untilCancelled{token};
            co_await untilCancelled;
        } else if (script.layOutAfter.count() > 0) {
            // Named (GCC 12, see Task.h).
            auto sleeping = wendle::sleep(script.layOutAfter, token);
            co_await std::move(sleeping);
        }
    } catch (const CancellationError &) {
        // A cancel during a step, the hang or the last delay turns into GenericError when the
        // script names a failure for it, so a test can make a cancel look like a failed download.
        if (!script.failureWhenCancelled.isEmpty())
            throw GenericError(script.failureWhenCancelled);
        throw;
    }
    const QString folder = folderFor(request.downloadBase, request.variant);
    writeVariantFolder(folder, script.components, script.emptyComponents);
    co_return folder;
}

} // namespace wendle::test
