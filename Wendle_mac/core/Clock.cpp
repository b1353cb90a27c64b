#include "Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace wendle {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::nanoseconds SystemClock::monotonic() const
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    token.checkCancelled();
    // Either the timer or the cancellation resumes the sleeper, whichever comes first. The
    // state outlives the awaiter when a queued resume is still pending, and the timer is
    // deleted later because it may be the object whose signal is resuming us.
    struct State {
        std::coroutine_handle<> waiting;
        QTimer *timer = new QTimer();
        ~State()
        {
            timer->stop();
            timer->deleteLater();
        }
        void resume()
        {
            if (waiting)
                std::exchange(waiting, nullptr).resume();
        }
    };
    struct Awaiter {
        std::chrono::milliseconds duration;
        CancellationToken token;
        std::shared_ptr<State> state = std::make_shared<State>();
        int cancelId = 0;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            state->waiting = handle;
            std::weak_ptr<State> weak = state;
            state->timer->setSingleShot(true);
            state->timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(state->timer, &QTimer::timeout, [weak] {
                if (auto s = weak.lock())
                    s->resume();
            });
            state->timer->start(duration);
            cancelId = token.onCancel([weak] {
                if (auto s = weak.lock())
                    s->timer->stop();
                // Resume from the event loop so the canceller's stack is not re-entered.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak] {
                        if (auto s = weak.lock())
                            s->resume();
                    },
                    Qt::QueuedConnection);
            });
        }
        void await_resume() const
        {
            token.removeOnCancel(cancelId);
            token.checkCancelled();
        }
    };
    // Named (GCC 12, see Task.h).
    Awaiter awaiter{duration, std::move(token)};
    co_await awaiter;
}

QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    co_await Clock::shared().sleep(duration, std::move(token));
}

QString formatSecondsSince(std::chrono::nanoseconds start)
{
    return QString::number(secondsBetween(start, Clock::shared().monotonic()), 'f', 2);
}

} // namespace wendle
