/*
 * Runs the outside audio tools the tests check against: ffprobe and ffmpeg read a recording back,
 * sox and espeak-ng make sound files, paplay plays a file, and pulseaudio serves as a private
 * sound server. Every tool goes through runToEnd, which spins the event loop until the process
 * stops, so a tool that talks to this process is still answered. decodeWithFfmpeg runs two tools
 * in sequence: ffprobe reads the stream's format, then ffmpeg decodes the samples.
 * PrivateSoundServer writes a startup script into its folder first, then starts pulseaudio on that
 * script and waits for its socket.
 */
#include "AudioFixtures.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <cstring>

namespace wendle::test {

namespace {
// Every tool's run ends when the tool does; the limit is only for a tool that hangs. ffprobe,
// which takes some 50 ms, once took more than 10 s at the start of a whole-suite run at load 30.
constexpr int toolLimitMs = 30000;

// Succeeds only if the tool starts within 5 s, stops within timeoutMs, and ends normally with exit
// code 0. A crash, a non-zero code or a timeout all return false, with the process possibly still
// running.
bool runToEnd(QProcess &process, int timeoutMs)
{
    if (!process.waitForStarted(5000))
        return false;
    return spinUntil([&] { return process.state() == QProcess::NotRunning; },
                     std::chrono::milliseconds(timeoutMs))
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

// Returns an empty string on success. On any failure it kills the tool, since a timed-out one may
// still run, and waits for it. The message is the tool's stderr or, when that is empty (for
// example when the program could not start), QProcess's own error text.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (runToEnd(process, timeoutMs))
        return {};
    process.kill();
    process.waitForFinished();
    const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return program + QStringLiteral(" failed: ") + (error.isEmpty() ? process.errorString() : error);
}

DecodedAudio decodeWithFfmpeg(const QString &path)
{
    DecodedAudio audio;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a:0"), QStringLiteral("-show_streams"), QStringLiteral("-of"),
                 QStringLiteral("json"), path});
    // On failure only problem is set; codec, rate, channels and samples stay empty or zero.
    if (!runToEnd(probe, toolLimitMs)) {
        audio.problem = QStringLiteral("ffprobe: ") + QString::fromLocal8Bit(probe.readAllStandardError());
        return audio;
    }
    // Output that does not parse as JSON gives an empty object, so it ends in "no audio stream"
    // below.
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("streams"))
                                   .toArray();
    if (streams.isEmpty()) {
        audio.problem = QStringLiteral("no audio stream");
        return audio;
    }
    const QJsonObject stream = streams.first().toObject();
    audio.codec = stream.value(QStringLiteral("codec_name")).toString();
    // ffprobe writes sample_rate as a JSON string but channels as a number, hence the different
    // conversions.
    audio.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
    audio.channels = stream.value(QStringLiteral("channels")).toInt();

    // Decoding must end without a single error; the samples stay at the stream's own rate.
    QProcess decode;
    // -xerror makes ffmpeg stop at the first error. The pan filter keeps only channel 0 as a
    // single channel, and s16le writes headerless 16-bit little-endian samples to stdout.
    decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"),
                  QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                  QStringLiteral("-af"), QStringLiteral("pan=mono|c0=c0"), QStringLiteral("-f"),
                  QStringLiteral("s16le"), QStringLiteral("-")});
    QByteArray pcm;
    // Stdout is collected as it arrives; the read after the run takes whatever was still buffered
    // when the tool ended.
    QObject::connect(&decode, &QProcess::readyReadStandardOutput,
                     [&] { pcm += decode.readAllStandardOutput(); });
    const bool ok = runToEnd(decode, toolLimitMs);
    pcm += decode.readAllStandardOutput();
    const QByteArray errors = decode.readAllStandardError();
    // With -v error, ffmpeg writes to stderr only for errors, so any stderr output counts as a
    // problem even on exit code 0. The samples are kept either way.
    if (!ok || !errors.isEmpty())
        audio.problem = QStringLiteral("ffmpeg: ") + QString::fromLocal8Bit(errors);
    // A trailing odd byte is dropped: 32001 bytes give 16000 samples.
    audio.samples.resize(std::size_t(pcm.size() / 2));
    std::memcpy(audio.samples.data(), pcm.constData(), audio.samples.size() * 2);
    return audio;
}

float peakDecibelsOf(const std::vector<std::int16_t> &samples)
{
    // The peak is kept as an int because |-32768| does not fit an int16. A peak of 16384 gives
    // 20·log10(0.5) ≈ -6.02 dB, and 32768 gives 0 dB.
    int peak = 0;
    for (std::int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak == 0 ? -160.0f : float(20.0 * std::log10(peak / 32768.0));
}

QString makeSound(Sound sound, const QString &folder)
{
    // -n is sox's null input. The rate, channel and bit options that follow apply to the output
    // file: 16 kHz, mono, 16-bit.
    const QString sox = QStringLiteral("sox");
    // -D: no dither, so that silence stays digital silence.
    const QStringList format{QStringLiteral("-D"),    QStringLiteral("-n"), QStringLiteral("-r"),
                             QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                             QStringLiteral("-b"),    QStringLiteral("16")};
    QString path;
    QString failure;
    // The path is returned only when its tool succeeded; otherwise the result is empty and the
    // failure text is dropped.
    switch (sound) {
    case Sound::speech:
        path = folder + QStringLiteral("/speech.wav");
        failure = runTool(
            QStringLiteral("espeak-ng"),
            {QStringLiteral("-w"), path, QStringLiteral("Please meet me at the station at half past nine.")});
        break;
    case Sound::tone:
        path = folder + QStringLiteral("/tone.wav");
        // 1.5 s of a 440 Hz sine at volume 0.5, a peak of about -6 dB.
        failure = runTool(sox,
                          format
                              + QStringList{path, QStringLiteral("synth"), QStringLiteral("1.5"),
                                            QStringLiteral("sine"), QStringLiteral("440"),
                                            QStringLiteral("vol"), QStringLiteral("0.5")});
        break;
    case Sound::silence:
        path = folder + QStringLiteral("/silence.wav");
        // Trimming the null input to 1.5 s gives 1.5 s of zero samples.
        failure = runTool(
            sox,
            format + QStringList{path, QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("1.5")});
        break;
    }
    return failure.isEmpty() ? path : QString();
}

QString playIntoTestSink(const QString &file)
{
    return runTool(QStringLiteral("paplay"), {QStringLiteral("--device=wendle_sink"), file});
}

// If the script cannot be written, no server is started, and isUp stays false.
PrivateSoundServer::PrivateSoundServer(const QString &folder, Capture capture)
    : folder_(folder)
{
    QFile script(folder + QStringLiteral("/server.pa"));
    if (!script.open(QIODevice::WriteOnly))
        return;
    // The socket lives in the test's folder and needs no authentication. The null sink's 16 kHz
    // mono format matches the files makeSound writes.
    script.write("load-module module-native-protocol-unix auth-anonymous=1 socket="
                 + QFile::encodeName(socket())
                 + "\n"
                   "load-module module-null-sink sink_name=private_sink rate=16000 channels=1\n");
    // Without the remap only the sink's monitor exists, which Qt does not offer as an input.
    if (capture == Capture::source)
        script.write("load-module module-remap-source master=private_sink.monitor source_name=private_mic\n"
                     "set-default-source private_mic\n");
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Runtime and state files go into the folder, apart from those of the shared server.
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder);
    env.insert(QStringLiteral("PULSE_STATE_PATH"), folder);
    // Off the session bus, where the shared server holds the sound server's name.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    server_.setProcessEnvironment(env);
    // The tests reach it from a death test's child, which leaves with _Exit and no destructor.
    endWithThisProcess(server_);
    server_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("-F"), script.fileName()});
    // The result of the wait is not checked here; isUp tells whether the socket appeared.
    spinUntil([&] { return QFile::exists(socket()); });
}

bool PrivateSoundServer::isUp() const
{
    // Up only while the process runs and its socket file exists.
    return server_.state() == QProcess::Running && QFile::exists(socket());
}

void PrivateSoundServer::kill()
{
    server_.kill();
    server_.waitForFinished();
}

} // namespace wendle::test
