#pragma once

#include "Error.h"

#include <QString>

namespace wendle {

// The recorder cannot start because something it records through is missing: no sound server
// runs, or the server offers no capture source. The description says what, for the user.
class CaptureUnavailableError final : public ErrorBase<CaptureUnavailableError> {
public:
    explicit CaptureUnavailableError(QString missing)
        : missing_(std::move(missing))
    {}
    QString errorDescription() const override { return missing_; }

private:
    QString missing_;
};

// The microphone recorder: records one recording at a time into an AAC .m4a file (16 kHz,
// mono) and samples its level. Used from the main thread; capture and encoding run elsewhere.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Begins recording into a new file at path, which must not exist yet (it is created with
    // mode 0600). Throws CaptureUnavailableError when there is nothing to record from, the
    // platform's error when the file or its encoder cannot be set up; returns false when the
    // capture stream cannot be opened. On any failure nothing records and no file is left
    // behind by the encoder's set-up.
    virtual bool start(const QString &path) = 0;

    // Ends the recording: the audio captured so far is encoded and the file finished, complete
    // and playable when this returns. When the sound server failed during the recording, the
    // file holds what was captured until then and interruption() says so. Throws the
    // platform's error when the file could not be finished. Does nothing when nothing records.
    virtual void stop() = 0;

    // Why the last stopped recording ended before stop() was called (the sound server went
    // away, or closed the capture stream), in words for the user; empty when it ran until
    // stop(). Each start clears it.
    virtual QString interruption() const = 0;

    virtual bool isRecording() const = 0;

    // The peak level of channel 0 over the samples captured since the previous call (or since
    // start), in dBFS: 20·log10(max|s| / 32768), from about -90.3 up to 0; -160 for digital
    // silence or when no samples arrived.
    virtual float takePeakDecibels() = 0;

    // The level that stands for silence, the bottom of the meter.
    static constexpr float silenceDecibels = -160.0f;
};

} // namespace wendle
