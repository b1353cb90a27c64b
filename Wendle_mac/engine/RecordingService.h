#pragma once

#include "core/AudioRecorder.h"
#include "core/MicrophonePermission.h"
#include "core/Task.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>

namespace wendle {

// Records the microphone into one fresh private file per dictation and keeps the loudest peak
// of the running recording, so the engine can throw away a recording in which nobody spoke.
// Main thread only. The only recording the service deletes is one that a second start ended
// (see start()); every other file is the engine's to keep or delete.
class RecordingService {
public:
    // folder: where the recordings go (RecordingsFolder::defaultPath() in the program).
    RecordingService(std::shared_ptr<AudioRecorder> recorder,
                     std::shared_ptr<MicrophonePermission> permission, QString folder);
    // Finishes a running recording, so its file stays complete.
    ~RecordingService();
    RecordingService(const RecordingService &) = delete;
    RecordingService &operator=(const RecordingService &) = delete;

    // Begins a recording and returns its file's URL. Suspends only while the permission is
    // asked for. A start while a recording runs ends that recording and deletes its file:
    // nobody holds its URL any more. Fails with RecordingError::permissionDenied, or
    // couldNotStart (saying what is missing when there is nothing to record from), or with the
    // platform's error when the file cannot be made; a failed start changes nothing.
    QCoro::Task<QUrl> start();
    // Ends the recording and returns its file's URL, the file complete. Fails with
    // RecordingError::notRecording when nothing records.
    QUrl stop();

    bool isRecording() const { return recorder_ != nullptr; }
    // The highest peak of the running recording so far, in dBFS.
    float peakDecibels() const { return peakDecibels_; }
    // The peak of the last stopped recording, in dBFS; -160 until the first stop.
    float lastRecordingPeakDecibels() const { return lastRecordingPeakDecibels_; }
    // What cut the last stopped recording off before its stop (the sound server went away),
    // for the user; empty when it ran until the stop.
    const QString &lastRecordingInterruption() const { return lastRecordingInterruption_; }

    static constexpr std::chrono::milliseconds meterInterval{100};

private:
    QCoro::Task<void> ensureMicrophonePermission();
    void startMeterTimer();
    void stopMeterTimer();
    void meterTick();

    std::shared_ptr<AudioRecorder> device_;
    std::shared_ptr<MicrophonePermission> permission_;
    QString folder_;

    // The recorder of the running recording (the device while it records), else null.
    AudioRecorder *recorder_ = nullptr;
    QUrl currentURL_;
    OwnedTask meterTimer_;
    float peakDecibels_ = AudioRecorder::silenceDecibels;
    float lastRecordingPeakDecibels_ = AudioRecorder::silenceDecibels;
    QString lastRecordingInterruption_;
};

} // namespace wendle
