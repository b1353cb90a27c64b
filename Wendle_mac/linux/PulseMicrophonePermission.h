#pragma once

#include "core/MicrophonePermission.h"

#include <memory>

namespace wendle {

// Linux has no microphone grant: what stands between the user and a recording is a sound server
// (PulseAudio, or PipeWire's Pulse server) that offers a capture source. This follows the
// server over a connection of its own, so a source plugged in, a server started or one that
// went away are seen at once and a check costs nothing: the status is granted while the server
// offers a capture source other than a sink's monitor (which Qt hides from the recorder, and
// which would record what is played, not the microphone), and undetermined otherwise. Nothing
// can be asked for: a request answers yes at once, so that a hold goes on to the recorder,
// which reports what is missing as a recording failure, not as a refusal of the user.
class PulseMicrophonePermission final : public MicrophonePermission {
public:
    // Waits a moment for the server's first answer, so the first check already knows it.
    PulseMicrophonePermission();
    ~PulseMicrophonePermission() override;

    Status status() const override;
    QCoro::Task<bool> request() override;
    // "No sound server is running…" or "The sound server offers no microphone…"; empty while
    // a source is offered, and before the server's first answer.
    QString missing() const override;

    static QString noServerText();
    static QString noSourceText();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace wendle
