#pragma once

#include "core/AudioRecorder.h"

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <exception>

namespace wendle::test {

// A recorder without a microphone. Tests script what it reports: the peak of each meter read,
// a start or stop that fails, and the bytes of the file it produces (the file is created at
// start, mode 0600, as the real recorder does).
class FakeAudioRecorder final : public AudioRecorder {
public:
    bool start(const QString &path) override;
    void stop() override;
    bool isRecording() const override { return recording_; }
    float takePeakDecibels() override;
    QString interruption() const override { return interruption_; }

    // Peaks returned by the next reads, in order; once used up, every read returns steadyPeak.
    void setPeaks(std::deque<float> peaks) { peaks_ = std::move(peaks); }
    void setSteadyPeak(float peak) { steadyPeak_ = peak; }
    // Every start returns false (the capture stream cannot be opened) while set.
    void setStartRefused(bool refused) { startRefused_ = refused; }
    // Every start throws this (the platform's error) while set; nullptr clears it.
    void setStartError(std::exception_ptr error) { startError_ = std::move(error); }
    // The next stop throws this once, after ending the recording.
    void setStopError(std::exception_ptr error) { stopError_ = std::move(error); }
    // The running recording ends as if the sound server had cut it, for this reason: the
    // next stop reports it as the recording's interruption.
    void interrupt(QString why) { pendingInterruption_ = std::move(why); }
    // What a recording's file holds; a few placeholder bytes unless set.
    void setFileContents(QByteArray contents) { fileContents_ = std::move(contents); }

    int startCount() const { return startCount_; }
    int stopCount() const { return stopCount_; }
    int peakReads() const { return peakReads_; }
    // The file of every successful start, in order.
    const QStringList &files() const { return files_; }

private:
    bool recording_ = false;
    std::deque<float> peaks_;
    float steadyPeak_ = silenceDecibels;
    bool startRefused_ = false;
    std::exception_ptr startError_;
    std::exception_ptr stopError_;
    QString pendingInterruption_;
    QString interruption_;
    QByteArray fileContents_ = QByteArrayLiteral("fake m4a audio");
    int startCount_ = 0;
    int stopCount_ = 0;
    int peakReads_ = 0;
    QStringList files_;
};

} // namespace wendle::test
