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

// One pending sleep. The awaiter in the sleeping frame owns it; the timer and a queued
// cancellation hold it weakly, so whichever comes second finds it gone or already resumed.
struct SystemClock::Sleep {
    std::coroutine_handle<> waiting;
    QTimer *timer = new QTimer();
    // Null once the clock has gone; then the sleep ends with CancellationError.
    SystemClock *clock = nullptr;
    bool clockGone = false;

    ~Sleep()
    {
        if (clock)
            clock->sleeps_.erase(this);
        timer->stop();
        // Later: the timer may be the object whose signal is resuming us. Without an event
        // loop (the application has gone) nothing would ever delete it.
        if (QCoreApplication::instance())
            timer->deleteLater();
        else
            delete timer;
    }
    void resume()
    {
        if (waiting)
            std::exchange(waiting, nullptr).resume();
    }
};

SystemClock::~SystemClock()
{
    ending_ = true;
    // Resuming one sleeper may end others, which take themselves off the set.
    while (!sleeps_.empty()) {
        Sleep *sleep = *sleeps_.begin();
        sleeps_.erase(sleeps_.begin());
        sleep->clock = nullptr;
        sleep->clockGone = true;
        sleep->timer->stop();
        sleep->resume();
    }
}

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    token.checkCancelled();
    if (ending_)
        throw CancellationError();
    struct Awaiter {
        SystemClock *clock;
        std::chrono::milliseconds duration;
        CancellationToken token;
        std::shared_ptr<Sleep> sleep = std::make_shared<Sleep>();
        int cancelId = 0;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            sleep->waiting = handle;
            sleep->clock = clock;
            clock->sleeps_.insert(sleep.get());
            std::weak_ptr<Sleep> weak = sleep;
            sleep->timer->setSingleShot(true);
            sleep->timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(sleep->timer, &QTimer::timeout, [weak] {
                if (auto s = weak.lock())
                    s->resume();
            });
            sleep->timer->start(duration);
            // The awaiter lives while the frame waits, which is when a cancel can come.
            cancelId = token.onCancel([this, weak] {
                if (auto s = weak.lock())
                    s->timer->stop();
                token.resumeCancelled([weak] {
                    if (auto s = weak.lock())
                        s->resume();
                });
            });
        }
        void await_resume() const
        {
            token.removeOnCancel(cancelId);
            if (sleep->clockGone)
                throw CancellationError();
            token.checkCancelled();
        }
    };
    // Named (GCC 12, see Task.h).
    Awaiter awaiter{this, duration, std::move(token)};
    co_await awaiter;
}

QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    // Named (GCC 12, see Task.h).
    auto sleeping = Clock::shared().sleep(duration, std::move(token));
    co_await std::move(sleeping);
}

QString formatSecondsSince(std::chrono::nanoseconds start)
{
    return QString::number(secondsBetween(start, Clock::shared().monotonic()), 'f', 2);
}

} // namespace wendle
