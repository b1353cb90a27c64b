/*
 * Keeps virtual time as a nanosecond count starting at one hour, and derives the wall clock from a
 * fixed origin plus the virtual time elapsed since it was set. Each sleep parks its coroutine as a
 * Sleeper in a deadline-ordered multimap, which advance drains in order. A cancel moves the
 * sleeper to a set until the token's deferred resume runs. The destructor resumes every remaining
 * sleeper marked clockGone, so each one throws CancellationError.
 */
#include "FakeClock.h"

#include <QCoreApplication>
#include <QTimer>

namespace wendle::test {

struct FakeClock::Sleeper {
    std::coroutine_handle<> waiting;
    std::multimap<std::chrono::nanoseconds, std::shared_ptr<Sleeper>>::iterator position;
    bool clockGone = false;

    void resume()
    {
        // Clearing the handle before resuming makes any later resume a no-op, so a sleeper reached
        // by both cancel and destructor runs once.
        if (waiting)
            std::exchange(waiting, nullptr).resume();
    }
};

FakeClock::FakeClock()
    : wallOrigin_(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
{}

FakeClock::~FakeClock()
{
    ending_ = true;
    // A task that goes on after its sleep ended must not find this clock as the shared one.
    override_.reset();
    // Resuming one sleeper may end others, which then leave the tables themselves.
    for (;;) {
        std::shared_ptr<Sleeper> sleeper;
        if (!sleepers_.empty()) {
            sleeper = sleepers_.begin()->second;
            sleepers_.erase(sleepers_.begin());
        } else if (!cancelled_.empty()) {
            sleeper = *cancelled_.begin();
            cancelled_.erase(cancelled_.begin());
        } else {
            break;
        }
        sleeper->clockGone = true;
        sleeper->resume();
    }
}

QDateTime FakeClock::now() const
{
    // After setNow at monotonic one hour and an advance of 1500 ms, now() is the set wall time
    // plus 1.5 s.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(monotonic_ - wallOriginMonotonic_);
    return wallOrigin_.addMSecs(ms.count());
}

void FakeClock::setNow(const QDateTime &wallClock)
{
    wallOrigin_ = wallClock;
    wallOriginMonotonic_ = monotonic_;
}

QCoro::Task<void> FakeClock::sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    token.checkCancelled();
    // A sleep begun during destruction ends at once instead of joining tables that nothing will
    // drain again.
    if (ending_)
        throw CancellationError();
    struct Awaiter {
        FakeClock *clock;
        std::chrono::nanoseconds deadline;
        CancellationToken token;
        std::shared_ptr<Sleeper> sleeper = std::make_shared<Sleeper>();
        int cancelId = 0;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            sleeper->waiting = handle;
            sleeper->position = clock->sleepers_.emplace(deadline, sleeper);
            // The awaiter and the clock both live while the frame waits, which is when a
            // cancel can come; the resume itself may come after the clock has gone.
            cancelId = token.onCancel([this] {
                clock->sleepers_.erase(sleeper->position);
                clock->cancelled_.insert(sleeper);
                std::weak_ptr<Sleeper> weak = sleeper;
                token.resumeCancelled([weak, clock = clock] {
                    auto s = weak.lock();
                    // The weak pointer and the handle check skip a sleeper already gone or already
                    // resumed by the destructor.
                    if (!s || !s->waiting)
                        return;
                    clock->cancelled_.erase(s);
                    s->resume();
                });
            });
        }
        void await_resume()
        {
            token.removeOnCancel(cancelId);
            if (sleeper->clockGone)
                throw CancellationError();
            token.checkCancelled();
        }
    };
    // Named (GCC 12, see Task.h).
    Awaiter awaiter{this, monotonic_ + duration, std::move(token)};
    co_await awaiter;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const auto target = monotonic_ + by;
    QCoreApplication::processEvents();
    // Sleepers are taken one at a time from the front, so a sleep added during a resume with a
    // deadline at or before target also ends in this call.
    while (!sleepers_.empty() && sleepers_.begin()->first <= target) {
        auto it = sleepers_.begin();
        monotonic_ = it->first;
        const std::shared_ptr<Sleeper> sleeper = it->second;
        sleepers_.erase(it);
        sleeper->resume();
        QCoreApplication::processEvents();
    }
    monotonic_ = target;
    QCoreApplication::processEvents();
}

} // namespace wendle::test
