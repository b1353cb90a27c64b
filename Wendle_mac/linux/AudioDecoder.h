#pragma once

#include "core/Error.h"

#include <QString>

#include <vector>

namespace wendle {

// An audio file that cannot be opened or decoded.
class AudioDecoderError final : public ErrorBase<AudioDecoderError> {
public:
    explicit AudioDecoderError(QString detail)
        : detail_(std::move(detail))
    {}
    QString errorDescription() const override
    {
        return QStringLiteral("Could not read the recording: %1").arg(detail_);
    }

private:
    QString detail_;
};

// Decodes an audio file (the recorder's AAC .m4a, or anything FFmpeg reads) into the 16 kHz
// mono float samples Whisper models take. Blocking: call it off the main thread.
class AudioDecoder {
public:
    static constexpr int sampleRate = 16000;
    static std::vector<float> decodeMono16k(const QString &path);
};

} // namespace wendle
