#pragma once

#include "core/AudioRecorder.h"

#include <cstdint>
#include <memory>

namespace wendle {

// The microphone recorder on Linux: captures 16 kHz mono 16-bit samples from the sound
// server's default capture source through libpulse (PulseAudio, or PipeWire's Pulse server)
// and encodes them into the .m4a file. Each recording has a connection and a libpulse thread
// of its own, where capture and encoding run: a server that went away and came back is simply
// connected to again at the next start, and the main thread never waits for audio work except
// while start() opens the stream and stop() finishes the file.
class PulseRecorder final : public AudioRecorder {
public:
    PulseRecorder();
    // Finishes a running recording, so its file stays playable.
    ~PulseRecorder() override;

    bool start(const QString &path) override;
    void stop() override;
    bool isRecording() const override;
    float takePeakDecibels() override;
    QString interruption() const override { return interruption_; }

    // Sample frames captured so far in the running or the last recording; any thread.
    std::int64_t capturedFrames() const;

private:
    struct Levels;
    struct Session;
    // Written by the capture thread, read here; a new one for each recording.
    std::shared_ptr<Levels> levels_;
    std::unique_ptr<Session> session_;
    QString interruption_;
};

} // namespace wendle
