#include "PulseRecorder.h"

#include "M4aWriter.h"
#include "core/Error.h"
#include "core/Logging.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

const pa_sample_spec kSpec{PA_SAMPLE_S16LE, std::uint32_t(M4aWriter::sampleRate), 1};
// How long a start waits for the server's answers: a local server answers in milliseconds, and
// a hung one must not hold the hold key's press for long.
constexpr pa_usec_t kAnswerWait = 2 * PA_USEC_PER_SEC;
// The server hands over the captured audio in pieces of this length. The last piece before a
// stop is what a stop can lose, so it stays short: the end of the last word is in it.
constexpr pa_usec_t kFragment = 20 * PA_USEC_PER_MSEC;

} // namespace

struct PulseRecorder::Levels {
    std::atomic<int> peak{0};
    std::atomic<std::int64_t> frames{0};
};

// One recording: its own libpulse loop and thread, connection, record stream and the file's
// writer. Every callback runs on the loop's thread with the loop's lock held; the main thread
// touches the fields only under that lock, or after the loop has stopped.
struct PulseRecorder::Session {
    pa_threaded_mainloop *loop = nullptr;
    pa_mainloop_api *api = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *deadline = nullptr;
    bool timedOut = false;
    bool stopping = false;

    // The start's questions to the server.
    int answersPending = 0;
    QByteArray defaultSource;
    QList<QByteArray> capturingSources; // in the server's order; monitors of outputs left out

    std::unique_ptr<M4aWriter> writer;
    std::shared_ptr<Levels> levels;
    ErrorPtr writeError;
    QString interruption;
    std::vector<std::int16_t> samples;

    ~Session()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (stream)
            pa_stream_unref(stream);
        if (context) {
            if (deadline)
                api->time_free(deadline);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    // Waits, with the lock held, until done() holds or the start's deadline has passed.
    template <typename Done>
    bool waitFor(Done done)
    {
        while (!done() && !timedOut)
            pa_threaded_mainloop_wait(loop);
        return done();
    }

    // Connects to the server and waits until it answers. False when none answers in time.
    bool connect()
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Wendle");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "wendle");
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
        api = pa_threaded_mainloop_get_api(loop);
        context = pa_context_new_with_proplist(api, "Wendle", properties);
        pa_proplist_free(properties);
        if (!context)
            return false;
        pa_context_set_state_callback(context, &Session::onContextState, this);
        // No autospawn: a server started by asking is not one the user's desktop runs.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_threaded_mainloop_lock(loop);
        deadline = pa_context_rttime_new(context, pa_rtclock_now() + kAnswerWait, &Session::onDeadline, this);
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_unlock(loop);
            return false;
        }
        const bool ready = waitFor([this] {
                               const pa_context_state_t state = pa_context_get_state(context);
                               return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                           })
            && pa_context_get_state(context) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(loop);
        return ready;
    }

    // The source to record from: the server's default one, unless that only mirrors an output
    // (the monitor of a sink), then the first real capture source. Empty when there is none.
    QByteArray chooseSource()
    {
        pa_threaded_mainloop_lock(loop);
        answersPending = 0;
        if (pa_operation *asked = pa_context_get_server_info(context, &Session::onServerInfo, this)) {
            ++answersPending;
            pa_operation_unref(asked);
        }
        if (pa_operation *asked = pa_context_get_source_info_list(context, &Session::onSource, this)) {
            ++answersPending;
            pa_operation_unref(asked);
        }
        waitFor([this] { return answersPending == 0; });
        pa_threaded_mainloop_unlock(loop);
        if (capturingSources.contains(defaultSource))
            return defaultSource;
        return capturingSources.value(0);
    }

    // Opens the record stream on the source; false when the server refuses it.
    bool open(const QByteArray &source)
    {
        pa_threaded_mainloop_lock(loop);
        stream = pa_stream_new(context, "Dictation", &kSpec, nullptr);
        bool ready = false;
        if (stream) {
            pa_stream_set_state_callback(stream, &Session::onStreamState, this);
            pa_stream_set_read_callback(stream, &Session::onReadable, this);
            pa_buffer_attr attributes{};
            attributes.maxlength = std::uint32_t(-1);
            attributes.fragsize = std::uint32_t(pa_usec_to_bytes(kFragment, &kSpec));
            if (pa_stream_connect_record(stream, source.constData(), &attributes, PA_STREAM_ADJUST_LATENCY)
                == 0) {
                ready = waitFor([this] {
                            const pa_stream_state_t state = pa_stream_get_state(stream);
                            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                        })
                    && pa_stream_get_state(stream) == PA_STREAM_READY;
            }
        }
        if (!ready)
            qCWarning(lcPlatform).noquote()
                << "Capture stream could not be opened:"
                << (timedOut ? u"no answer"_s : QString::fromUtf8(pa_strerror(pa_context_errno(context))));
        // From here on only a failure of the server or of the stream wakes anyone.
        if (deadline) {
            api->time_free(deadline);
            deadline = nullptr;
        }
        pa_threaded_mainloop_unlock(loop);
        return ready;
    }

    // From the main thread: ends the capture and the loop, then finishes the file.
    void close()
    {
        pa_threaded_mainloop_lock(loop);
        stopping = true;
        if (stream) {
            // What the server delivered has been taken as it came; the stream stops here.
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        if (writeError)
            return;
        try {
            writer->finish();
        } catch (...) {
            writeError = currentError();
        }
    }

    // On the loop's thread: meters and encodes a piece of captured audio.
    void take(const void *data, std::size_t bytes)
    {
        const std::size_t count = bytes / sizeof(std::int16_t);
        if (count == 0)
            return;
        samples.resize(count);
        std::memcpy(samples.data(), data, count * sizeof(std::int16_t));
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

    // A recording that ends before its stop: what was captured until then stays in the file.
    void interrupted(const QString &why)
    {
        if (stopping || !interruption.isEmpty() || !writer)
            return;
        interruption = why;
        qCWarning(lcPlatform).noquote() << "Recording cut off:" << why;
    }

    static void onContextState(pa_context *context, void *self)
    {
        auto *session = static_cast<Session *>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && session->stream)
            session->interrupted(u"the sound server stopped"_s);
        pa_threaded_mainloop_signal(session->loop, 0);
    }

    static void onStreamState(pa_stream *stream, void *self)
    {
        auto *session = static_cast<Session *>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            const bool serverGone = !PA_CONTEXT_IS_GOOD(pa_context_get_state(session->context));
            session->interrupted(serverGone ? u"the sound server stopped"_s
                                            : u"the sound server closed the microphone's stream"_s);
        }
        pa_threaded_mainloop_signal(session->loop, 0);
    }

    static void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
    {
        auto *session = static_cast<Session *>(self);
        session->timedOut = true;
        pa_threaded_mainloop_signal(session->loop, 0);
    }

    static void onServerInfo(pa_context *, const pa_server_info *info, void *self)
    {
        auto *session = static_cast<Session *>(self);
        if (info && info->default_source_name)
            session->defaultSource = QByteArray(info->default_source_name);
        --session->answersPending;
        pa_threaded_mainloop_signal(session->loop, 0);
    }

    static void onSource(pa_context *, const pa_source_info *info, int last, void *self)
    {
        auto *session = static_cast<Session *>(self);
        if (info && info->monitor_of_sink == PA_INVALID_INDEX)
            session->capturingSources.append(QByteArray(info->name));
        if (last != 0) {
            --session->answersPending;
            pa_threaded_mainloop_signal(session->loop, 0);
        }
    }

    static void onReadable(pa_stream *stream, std::size_t, void *self)
    {
        auto *session = static_cast<Session *>(self);
        while (pa_stream_readable_size(stream) > 0) {
            const void *data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            // A hole (no data) is audio the server lost; nothing to keep of it.
            if (data)
                session->take(data, bytes);
            pa_stream_drop(stream);
        }
    }
};

PulseRecorder::PulseRecorder()
    : levels_(std::make_shared<Levels>())
{}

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
    interruption_.clear();
    auto session = std::make_unique<Session>();
    if (!session->connect()) {
        const QString missing = session->timedOut ? u"the sound server does not answer"_s
                                                  : u"no sound server is running (PulseAudio or PipeWire)"_s;
        qCWarning(lcPlatform).noquote() << "Nothing to record from:" << missing;
        throw CaptureUnavailableError(missing);
    }
    const QByteArray source = session->chooseSource();
    if (source.isEmpty()) {
        const QString missing = session->timedOut
            ? u"the sound server does not answer"_s
            : u"the sound server offers no microphone or other capture source"_s;
        qCWarning(lcPlatform).noquote() << "Nothing to record from:" << missing;
        throw CaptureUnavailableError(missing);
    }

    // The writer before the stream: audio arrives as soon as the stream is open.
    session->writer = std::make_unique<M4aWriter>(path);
    levels_ = std::make_shared<Levels>();
    session->levels = levels_;
    if (!session->open(source))
        return false; // the writer's unfinished file goes with the session
    session_ = std::move(session);
    return true;
}

void PulseRecorder::stop()
{
    if (!session_)
        return;
    const std::unique_ptr<Session> session = std::move(session_);
    session->close();
    interruption_ = session->interruption;
    if (session->writeError)
        throw GenericError(session->writeError->errorDescription());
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
