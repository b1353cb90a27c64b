#pragma once

#include "MicrophonePermission.h"

namespace wendle {

// Linux has no microphone grant of its own: recording is possible when the sound server
// (PulseAudio, or PipeWire's Pulse server) runs and offers a capture source. So the status is
// granted or denied, never undetermined, and a request only looks again.
class PulseMicrophonePermission final : public MicrophonePermission {
public:
    Status status() const override;
    QCoro::Task<bool> request() override;
};

} // namespace wendle
