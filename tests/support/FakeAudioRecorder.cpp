/*
 * Plays a scripted recorder. start counts every call, even refused ones, then throws or refuses as
 * told, writes the scripted bytes to a private file and marks recording. stop hands over a pending
 * interruption and a one-shot error, and peak reads drain the queue before falling back to the
 * steady value.
 */
#include "FakeAudioRecorder.h"

#include "core/RecordingsFolder.h"

#include <QFile>

#include <utility>

namespace wendle::test {

bool FakeAudioRecorder::start(const QString &path)
{
    ++startCount_;
    if (startError_)
        std::rethrow_exception(startError_);
    if (startRefused_)
        return false;
    // The real recorder finishes a running recording before it begins the next.
    if (recording_)
        stop();
    interruption_.clear();
    RecordingsFolder::createPrivateFile(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fileContents_) != fileContents_.size())
        return false;
    files_.append(path);
    recording_ = true;
    return true;
}

void FakeAudioRecorder::stop()
{
    if (!recording_)
        return;
    ++stopCount_;
    recording_ = false;
    // The interruption shows only after stop, and the next start clears it.
    interruption_ = std::exchange(pendingInterruption_, QString());
    if (stopError_)
        std::rethrow_exception(std::exchange(stopError_, nullptr));
}

float FakeAudioRecorder::takePeakDecibels()
{
    ++peakReads_;
    if (peaks_.empty())
        return steadyPeak_;
    const float peak = peaks_.front();
    peaks_.pop_front();
    return peak;
}

} // namespace wendle::test
