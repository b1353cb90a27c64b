#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace wendle::test {

// A recording as FFmpeg's own tools read it back.
struct DecodedAudio {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // channel 0, decoded at the stream's own rate
    QString problem; // what went wrong while decoding, if anything

    double seconds() const { return sampleRate ? double(samples.size()) / sampleRate : 0.0; }
};

// Probes the file's audio stream with ffprobe and decodes it in full with ffmpeg.
DecodedAudio decodeWithFfmpeg(const QString &path);

// 20·log10(max|s| / 32768); -160 for digital silence.
float peakDecibelsOf(const std::vector<std::int16_t> &samples);

// Runs a tool to its end, keeping the event loop running meanwhile; returns its stderr when it
// fails, else an empty string.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 30000);

// Sound files made by the test tools: speech (espeak-ng), a 440 Hz tone at half scale and
// digital silence (sox). Returns the path of the file made in folder.
enum class Sound {
    speech,
    tone,
    silence
};
QString makeSound(Sound sound, const QString &folder);

// Plays a file into the test sink, whose monitor is the capture source; returns when played.
QString playIntoTestSink(const QString &file);

// A sound server of the test's own, listening on socket() in folder, so that it can fail, or
// lack a capture source, without disturbing the shared one. Qt keeps one connection to a
// sound server per process: a test reaches this one from a child process (a death test) that
// sets PULSE_SERVER before its first use of audio. The server ends with the process that
// starts it, however that one ends.
class PrivateSoundServer {
public:
    enum class Capture {
        source,
        none
    };

    explicit PrivateSoundServer(const QString &folder, Capture capture = Capture::source);
    ~PrivateSoundServer() { kill(); }

    QString socket() const { return folder_ + QStringLiteral("/native"); }
    bool isUp() const;
    void kill();

private:
    QString folder_;
    QProcess server_;
};

} // namespace wendle::test
