#include "RecordingService.h"

#include "RecordingError.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/RecordingsFolder.h"

#include <QFile>
#include <QUuid>

#include <utility>

namespace wendle {

RecordingService::RecordingService(std::shared_ptr<AudioRecorder> recorder,
                                   std::shared_ptr<MicrophonePermission> permission, QString folder)
    : device_(std::move(recorder))
    , permission_(std::move(permission))
    , folder_(std::move(folder))
{}

RecordingService::~RecordingService()
{
    stopMeterTimer();
    if (recorder_) {
        try {
            recorder_->stop();
        } catch (const Error &error) {
            qCWarning(lcPlatform) << "Recording could not be finished:" << error.errorDescription();
        }
    }
}

QCoro::Task<void> RecordingService::ensureMicrophonePermission()
{
    // Only an undetermined status asks; a denial fails at once. The await stays out of a
    // switch (GCC 12, see Task.h).
    const MicrophonePermission::Status status = permission_->status();
    bool granted = status == MicrophonePermission::Status::granted;
    if (status == MicrophonePermission::Status::undetermined) {
        // Named (GCC 12, see Task.h).
        auto asking = permission_->request();
        const bool answer = co_await std::move(asking);
        granted = answer;
    }
    if (!granted)
        throw RecordingError(RecordingError::Case::permissionDenied);
}

QCoro::Task<QUrl> RecordingService::start()
{
    // Named (GCC 12, see Task.h).
    auto permitted = ensureMicrophonePermission();
    co_await std::move(permitted);

    RecordingsFolder::ensurePrivate(folder_);
    const QString path = folder_ + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".m4a");

    // A start while a recording runs (a second start that overtook the first while both waited
    // for the permission) ends the running one first, so its capture stream does not outlive
    // it, and deletes its file: the engine holds only the URL the later start returns, so
    // nothing would ever use or delete that one, and it holds the user's voice.
    if (recorder_) {
        stopMeterTimer();
        AudioRecorder *running = std::exchange(recorder_, nullptr);
        const QString replaced = std::exchange(currentURL_, QUrl()).toLocalFile();
        try {
            running->stop();
        } catch (const Error &error) {
            qCWarning(lcPlatform) << "Replaced recording could not be finished:" << error.errorDescription();
        }
        if (!QFile::remove(replaced) && QFile::exists(replaced))
            qCWarning(lcPlatform) << "Replaced recording could not be deleted";
    }

    bool started = false;
    try {
        started = device_->start(path);
    } catch (const CaptureUnavailableError &missing) {
        throw RecordingError(RecordingError::Case::couldNotStart, missing.errorDescription());
    }
    if (!started)
        throw RecordingError(RecordingError::Case::couldNotStart);
    recorder_ = device_.get();
    currentURL_ = QUrl::fromLocalFile(path);
    peakDecibels_ = AudioRecorder::silenceDecibels;
    startMeterTimer();
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return QUrl(currentURL_);
}

QUrl RecordingService::stop()
{
    if (!recorder_ || currentURL_.isEmpty())
        throw RecordingError(RecordingError::Case::notRecording);
    AudioRecorder *recorder = std::exchange(recorder_, nullptr);
    const QUrl url = std::exchange(currentURL_, QUrl());
    stopMeterTimer();
    lastRecordingPeakDecibels_ = peakDecibels_;
    // The service is idle whatever the recorder reports: a file it could not finish is the
    // platform's error to show.
    lastRecordingInterruption_.clear();
    recorder->stop();
    lastRecordingInterruption_ = recorder->interruption();
    return url;
}

void RecordingService::startMeterTimer()
{
    stopMeterTimer();
    meterTimer_ = spawnTask([this](CancellationToken token) -> QCoro::Task<void> {
        for (;;) {
            // Named (GCC 12, see Task.h).
            auto sleeping = wendle::sleep(meterInterval, token);
            co_await std::move(sleeping);
            meterTick();
        }
    });
}

void RecordingService::stopMeterTimer()
{
    meterTimer_.reset();
}

void RecordingService::meterTick()
{
    if (!recorder_)
        return;
    // Max-hold over the ticks: the engine wants to know whether anyone spoke at all.
    const float peak = recorder_->takePeakDecibels();
    if (peak > peakDecibels_)
        peakDecibels_ = peak;
}

} // namespace wendle
