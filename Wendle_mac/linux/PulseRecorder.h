#pragma once

#include "core/AudioRecorder.h"

#include <cstdint>
#include <memory>

namespace wendle {

// The microphone recorder on Linux: captures 16 kHz mono 16-bit samples from the sound
// server's default capture source through Qt Multimedia (PulseAudio, or PipeWire's Pulse
// server) and encodes them into the .m4a file. Capture and encoding run on a thread of each
// recording's own, so the main thread never waits for audio work except while stop() finishes
// the file.
class PulseRecorder final : public AudioRecorder {
public:
    PulseRecorder();
    // Finishes a running recording, so its file stays playable.
    ~PulseRecorder() override;

    bool start(const QString &path) override;
    void stop() override;
    bool isRecording() const override;
    float takePeakDecibels() override;

    // Sample frames captured so far in the running or the last recording; any thread.
    std::int64_t capturedFrames() const;

private:
    struct Levels;
    struct Session;
    // Written by the capture thread, read here; a new one for each recording.
    std::shared_ptr<Levels> levels_;
    std::unique_ptr<Session> session_;
};

} // namespace wendle
