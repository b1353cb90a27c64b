#pragma once

#include "core/SpeechRecognizer.h"
#include "engine/ModelManager.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <vector>

namespace wendle::test {

// Plays the model hub. Each download follows a script: progress steps in virtual time (the
// shared clock), then an outcome. A download takes the next queued script, or the default one
// when none is queued, and its request is recorded (its progress callback too, so a test can
// report late).
class FakeModelRepository final : public ModelRepository {
public:
    struct Step {
        std::chrono::milliseconds after;
        double fraction;
    };
    enum class Outcome {
        complete, // lays out the variant folder below the download base and returns it
        fail, // throws GenericError(failure)
        hang, // waits until cancelled
    };
    struct Script {
        std::vector<Step> steps;
        Outcome outcome = Outcome::complete;
        QString failure = QStringLiteral("The download failed.");
        // When set, a cancellation ends the download with this failure in place of
        // CancellationError, as a platform may report a cancel.
        QString failureWhenCancelled;
        // The components the laid-out folder holds, and those of them left empty.
        QStringList components = ModelManager::componentNames();
        QStringList emptyComponents;
        // The time spent checking and laying out the files after the last report.
        std::chrono::milliseconds layOutAfter{0};
        // Reports progress from a worker thread, as a platform may.
        bool reportFromWorkerThread = false;
    };

    // The usual scripts: the steps, then the folder; the steps, then a wait for the cancel;
    // a failure with the message at once.
    static Script completeAfter(std::vector<Step> steps)
    {
        Script script;
        script.steps = std::move(steps);
        return script;
    }
    static Script hangAfter(std::vector<Step> steps)
    {
        Script script = completeAfter(std::move(steps));
        script.outcome = Outcome::hang;
        return script;
    }
    static Script failingWith(QString message)
    {
        Script script;
        script.outcome = Outcome::fail;
        script.failure = std::move(message);
        return script;
    }

    void setDefaultScript(Script script) { defaultScript_ = std::move(script); }
    void enqueue(Script script) { queued_.push_back(std::move(script)); }

    const std::vector<ModelDownloadRequest> &requests() const { return requests_; }

    QCoro::Task<QString> download(ModelDownloadRequest request, CancellationToken token) override;
    QString defaultEndpoint() const override { return QStringLiteral("http://127.0.0.1:9/hub"); }
    QString defaultRepository() const override { return QStringLiteral("test/whisper-models"); }

    // Where a completed download of the variant lies below base.
    static QString folderFor(const QString &base, const QString &variant);
    // Writes a variant folder at path: each component a small file, those in empty left empty.
    static void writeVariantFolder(const QString &path,
                                   const QStringList &components = ModelManager::componentNames(),
                                   const QStringList &empty = {});

private:
    Script defaultScript_;
    std::deque<Script> queued_;
    std::vector<ModelDownloadRequest> requests_;
};

} // namespace wendle::test
