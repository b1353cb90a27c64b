#pragma once

#include "core/MicrophonePermission.h"

namespace wendle {

// Linux has no microphone grant of its own, so there is nothing to deny and nothing to ask: the
// status is always granted. A missing sound server or capture source is no refusal by the
// user; the recorder reports it when it cannot start (CaptureUnavailableError).
class PulseMicrophonePermission final : public MicrophonePermission {
public:
    Status status() const override;
    QCoro::Task<bool> request() override;
};

} // namespace wendle
