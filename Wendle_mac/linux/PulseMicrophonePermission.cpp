#include "PulseMicrophonePermission.h"

#include "core/Logging.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

enum class Seen {
    nothingYet,
    noServer,
    noSource,
    source
};

// How soon a server that is not there is looked for again: a user who has just started one,
// or whose server restarts, sees the setup follow within this.
constexpr auto retryInterval = std::chrono::milliseconds(1000);
// The constructor's wait for a first answer: a local server answers in milliseconds, and a hung
// one must not hold the program's start.
constexpr auto firstAnswerWait = std::chrono::milliseconds(500);

} // namespace

// Lives on libpulse's own thread: every callback runs there with the loop's lock held, and
// only the atomic verdict is read from the main thread.
struct PulseMicrophonePermission::Watch {
    pa_threaded_mainloop *loop = nullptr;
    pa_mainloop_api *api = nullptr;
    pa_context *context = nullptr;
    pa_time_event *retry = nullptr;
    bool stopping = false;
    std::atomic<Seen> seen{Seen::nothingYet};
    std::mutex answered;
    std::condition_variable firstAnswer;

    // Capture sources counted so far in the listing under way. A listing arrives whole in one
    // answer, and a connection answers in the order it was asked, so listings never interleave
    // and the last to end is the newest.
    int counted = 0;

    void settle(Seen verdict)
    {
        const Seen before = seen.exchange(verdict);
        if (before != verdict) {
            switch (verdict) {
            case Seen::noServer:
                qCInfo(lcPlatform, "microphone: no sound server answers");
                break;
            case Seen::noSource:
                qCInfo(lcPlatform, "microphone: the sound server offers no capture source");
                break;
            case Seen::source:
                qCInfo(lcPlatform, "microphone: the sound server offers a capture source");
                break;
            case Seen::nothingYet:
                break;
            }
        }
        std::lock_guard lock(answered);
        firstAnswer.notify_all();
    }

    void connect()
    {
        counted = 0;
        context = pa_context_new(api, "Wendle");
        if (context == nullptr) {
            settle(Seen::noServer);
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(context, &Watch::onState, this);
        // No autospawn: a server started by asking is not one the user's desktop runs.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            settle(Seen::noServer);
            scheduleRetry();
        }
    }

    // The context that failed is let go here, outside its own callbacks.
    void scheduleRetry()
    {
        if (stopping || retry != nullptr)
            return;
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, std::chrono::microseconds(retryInterval).count());
        retry = api->time_new(api, &when, &Watch::onRetry, this);
    }

    void list()
    {
        if (pa_operation *operation = pa_context_get_source_info_list(context, &Watch::onSource, this))
            pa_operation_unref(operation);
    }

    static void onState(pa_context *context, void *data)
    {
        auto *watch = static_cast<Watch *>(data);
        if (watch->stopping || context != watch->context)
            return;
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            pa_context_set_subscribe_callback(context, &Watch::onEvent, watch);
            if (pa_operation *operation =
                    pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
                pa_operation_unref(operation);
            watch->list();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            watch->settle(Seen::noServer);
            watch->scheduleRetry();
            break;
        default:
            break;
        }
    }

    static void onEvent(pa_context *context, pa_subscription_event_type_t, uint32_t, void *data)
    {
        auto *watch = static_cast<Watch *>(data);
        if (!watch->stopping && context == watch->context)
            watch->list();
    }

    static void onSource(pa_context *context, const pa_source_info *info, int last, void *data)
    {
        auto *watch = static_cast<Watch *>(data);
        if (last != 0) {
            // A listing cut off by a failing connection says nothing; the state callback does.
            if (last > 0 && !watch->stopping && context == watch->context)
                watch->settle(watch->counted > 0 ? Seen::source : Seen::noSource);
            watch->counted = 0;
            return;
        }
        if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX)
            ++watch->counted;
    }

    static void onRetry(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *data)
    {
        auto *watch = static_cast<Watch *>(data);
        api->time_free(event);
        watch->retry = nullptr;
        if (watch->stopping)
            return;
        if (watch->context != nullptr) {
            pa_context_set_state_callback(watch->context, nullptr, nullptr);
            pa_context_set_subscribe_callback(watch->context, nullptr, nullptr);
            pa_context_disconnect(watch->context);
            pa_context_unref(watch->context);
            watch->context = nullptr;
        }
        watch->connect();
    }
};

PulseMicrophonePermission::PulseMicrophonePermission()
    : watch_(std::make_unique<Watch>())
{
    Watch &watch = *watch_;
    watch.loop = pa_threaded_mainloop_new();
    if (watch.loop == nullptr) {
        watch.seen = Seen::noServer;
        return;
    }
    watch.api = pa_threaded_mainloop_get_api(watch.loop);
    pa_threaded_mainloop_set_name(watch.loop, "wendle-pulse");
    pa_threaded_mainloop_lock(watch.loop);
    watch.connect();
    pa_threaded_mainloop_unlock(watch.loop);
    if (pa_threaded_mainloop_start(watch.loop) < 0) {
        watch.seen = Seen::noServer;
        return;
    }
    std::unique_lock lock(watch.answered);
    watch.firstAnswer.wait_for(lock, firstAnswerWait, [&] { return watch.seen != Seen::nothingYet; });
}

PulseMicrophonePermission::~PulseMicrophonePermission()
{
    Watch &watch = *watch_;
    if (watch.loop == nullptr)
        return;
    pa_threaded_mainloop_lock(watch.loop);
    watch.stopping = true;
    if (watch.retry != nullptr) {
        watch.api->time_free(watch.retry);
        watch.retry = nullptr;
    }
    if (watch.context != nullptr) {
        pa_context_set_state_callback(watch.context, nullptr, nullptr);
        pa_context_set_subscribe_callback(watch.context, nullptr, nullptr);
        pa_context_disconnect(watch.context);
        pa_context_unref(watch.context);
        watch.context = nullptr;
    }
    pa_threaded_mainloop_unlock(watch.loop);
    pa_threaded_mainloop_stop(watch.loop);
    pa_threaded_mainloop_free(watch.loop);
}

MicrophonePermission::Status PulseMicrophonePermission::status() const
{
    return watch_->seen == Seen::source ? Status::granted : Status::undetermined;
}

QCoro::Task<bool> PulseMicrophonePermission::request()
{
    co_return true;
}

QString PulseMicrophonePermission::noServerText()
{
    return u"No sound server is running (PulseAudio or PipeWire)."_s;
}

QString PulseMicrophonePermission::noSourceText()
{
    return u"The sound server offers no microphone. Connect one, or choose it as the input in your sound "
           "settings."_s;
}

QString PulseMicrophonePermission::missing() const
{
    switch (watch_->seen.load()) {
    case Seen::noServer:
        return noServerText();
    case Seen::noSource:
        return noSourceText();
    case Seen::nothingYet:
    case Seen::source:
        break;
    }
    return {};
}

} // namespace wendle
