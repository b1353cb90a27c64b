#include "PulseRecorder.h"

#include "M4aWriter.h"
#include "core/Error.h"
#include "core/Logging.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace wendle {

struct PulseRecorder::Levels {
    std::atomic<int> peak{0};
    std::atomic<std::int64_t> frames{0};
};

// One recording: the capture thread with its audio source and the file's writer. The source
// and the writer are touched only on the capture thread between start and stop.
struct PulseRecorder::Session {
    QThread thread;
    QObject *context = nullptr; // lives on the capture thread
    QAudioSource *source = nullptr;
    QIODevice *input = nullptr;
    std::unique_ptr<M4aWriter> writer;
    std::shared_ptr<Levels> levels;
    ErrorPtr writeError;
    QByteArray carry; // an odd byte left over from a read, completed by the next one

    ~Session()
    {
        thread.quit();
        thread.wait();
        delete context;
    }

    // On the capture thread: takes everything the source has buffered.
    void drain()
    {
        if (!input)
            return;
        QByteArray bytes = carry + input->readAll();
        carry.clear();
        if (bytes.size() % 2 != 0) {
            carry = bytes.right(1);
            bytes.chop(1);
        }
        const auto count = std::size_t(bytes.size() / 2);
        if (count == 0)
            return;
        std::vector<std::int16_t> samples(count);
        std::memcpy(samples.data(), bytes.constData(), count * 2);

        int loudest = 0;
        for (std::int16_t s : samples)
            loudest = std::max(loudest, std::abs(int(s)));
        int previous = levels->peak.load(std::memory_order_relaxed);
        while (loudest > previous && !levels->peak.compare_exchange_weak(previous, loudest)) {}
        levels->frames.fetch_add(std::int64_t(count), std::memory_order_relaxed);

        if (writeError)
            return;
        try {
            writer->write(samples.data(), count);
        } catch (...) {
            // Capture goes on so the level stays live; stop() reports the failure.
            writeError = currentError();
            qCWarning(lcPlatform) << "Recording could not be encoded:" << writeError->errorDescription();
        }
    }

    // On the capture thread: opens the stream; false when the server refuses it.
    bool open(const QAudioDevice &device)
    {
        QAudioFormat format;
        format.setSampleRate(M4aWriter::sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        source = new QAudioSource(device, format, context);
        input = source->start();
        if (!input || source->error() != QAudio::NoError) {
            qCWarning(lcPlatform) << "Capture stream could not be opened, error" << source->error();
            input = nullptr;
            return false;
        }
        QObject::connect(input, &QIODevice::readyRead, context, [this] { drain(); });
        QObject::connect(source, &QAudioSource::stateChanged, context, [this](QAudio::State state) {
            // The stream ends on its own only when the sound server fails or goes away; what
            // was captured until then stays in the file.
            if (state == QAudio::StoppedState && source->error() != QAudio::NoError) {
                qCWarning(lcPlatform) << "Capture stream ended by the sound server, error" << source->error();
                input = nullptr;
            }
        });
        return true;
    }

    // On the capture thread: takes the last buffered audio, closes the stream and finishes
    // the file.
    void close()
    {
        drain();
        if (source) {
            source->stop();
            delete source;
            source = nullptr;
            input = nullptr;
        }
        if (writeError)
            return;
        try {
            writer->finish();
        } catch (...) {
            writeError = currentError();
        }
    }
};

namespace {

// Qt lists no capture devices both when no sound server answers and when it offers none; only
// a connection of our own tells the two apart. Asked only after a start has failed.
bool soundServerAnswers()
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Wendle");
    bool answers = false;
    // No autospawn: a server started by asking is not one the user's desktop runs.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // A hung server must not hold the main thread: a second is plenty for a local socket.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1000) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                answers = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_prepare(loop, 50 * 1000) < 0
                || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return answers;
}

} // namespace

PulseRecorder::PulseRecorder()
    : levels_(std::make_shared<Levels>())
{
    // Qt's connection to the sound server belongs to the thread that first asks for devices;
    // asking here keeps it on the main thread rather than on a capture thread that ends.
    QMediaDevices::defaultAudioInput();
}

PulseRecorder::~PulseRecorder()
{
    try {
        stop();
    } catch (const Error &error) {
        qCWarning(lcPlatform) << "Recording could not be finished:" << error.errorDescription();
    }
}

bool PulseRecorder::start(const QString &path)
{
    if (session_)
        stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        const QString missing = soundServerAnswers()
            ? QStringLiteral("the sound server offers no microphone or other capture source")
            : QStringLiteral("no sound server is running (PulseAudio or PipeWire)");
        qCWarning(lcPlatform) << "Nothing to record from:" << missing;
        throw CaptureUnavailableError(missing);
    }

    auto session = std::make_unique<Session>();
    session->writer = std::make_unique<M4aWriter>(path);
    levels_ = std::make_shared<Levels>();
    session->levels = levels_;
    session->context = new QObject;
    session->context->moveToThread(&session->thread);
    session->thread.setObjectName(QStringLiteral("wendle-capture"));
    session->thread.start();

    bool opened = false;
    Session *raw = session.get();
    QMetaObject::invokeMethod(
        raw->context, [raw, device] { return raw->open(device); }, Qt::BlockingQueuedConnection, &opened);
    if (!opened) {
        QMetaObject::invokeMethod(
            raw->context,
            [raw] {
                delete raw->source;
                raw->source = nullptr;
            },
            Qt::BlockingQueuedConnection);
        return false; // the writer's unfinished file goes with the session
    }
    session_ = std::move(session);
    return true;
}

void PulseRecorder::stop()
{
    if (!session_)
        return;
    std::unique_ptr<Session> session = std::move(session_);
    Session *raw = session.get();
    QMetaObject::invokeMethod(
        raw->context, [raw] { raw->close(); }, Qt::BlockingQueuedConnection);
    const ErrorPtr failure = raw->writeError;
    session.reset();
    if (failure)
        throw GenericError(failure->errorDescription());
}

bool PulseRecorder::isRecording() const
{
    return session_ != nullptr;
}

float PulseRecorder::takePeakDecibels()
{
    const int peak = levels_->peak.exchange(0);
    if (peak == 0)
        return silenceDecibels;
    return float(20.0 * std::log10(double(peak) / 32768.0));
}

std::int64_t PulseRecorder::capturedFrames() const
{
    return levels_->frames.load(std::memory_order_relaxed);
}

} // namespace wendle
