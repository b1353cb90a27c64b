#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace wendle {

// Encodes 16-bit mono samples with FFmpeg's native AAC encoder into an .m4a file (the ipod
// muxer). Not thread-safe: one thread writes at a time. The encoder works in frames of 1024
// samples, so up to one frame stays buffered until finish().
class M4aWriter {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int bitRate = 32000;

    // Creates the file at path (mode 0600; it must not exist) and writes the header. Throws
    // GenericError; a file it created is removed again on failure.
    explicit M4aWriter(const QString &path);
    // Without finish() the file is closed unfinished and removed.
    ~M4aWriter();
    M4aWriter(const M4aWriter &) = delete;
    M4aWriter &operator=(const M4aWriter &) = delete;

    void write(const std::int16_t *samples, std::size_t count);
    // Encodes what is buffered, flushes the encoder and writes the trailer.
    void finish();

    std::int64_t samplesWritten() const { return samplesWritten_; }
    bool isFinished() const { return finished_; }

private:
    struct Ffmpeg;
    void encodeFrame(bool last);
    void sendAndDrain(bool flush);
    void fail(const char *what, int code);

    QString path_;
    std::unique_ptr<Ffmpeg> ff_;
    std::vector<float> pending_;
    std::int64_t samplesWritten_ = 0;
    std::int64_t nextPts_ = 0;
    bool finished_ = false;
};

} // namespace wendle
