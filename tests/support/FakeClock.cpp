#include "FakeClock.h"

#include <QCoreApplication>
#include <QTimer>

namespace wendle::test {

struct FakeClock::Sleeper {
    std::coroutine_handle<> waiting;
    std::multimap<std::chrono::nanoseconds, Sleeper *>::iterator position;
};

FakeClock::FakeClock()
    : wallOrigin_(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
{}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const
{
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
    struct Awaiter {
        FakeClock *clock;
        std::chrono::nanoseconds deadline;
        CancellationToken token;
        Sleeper sleeper;
        int cancelId = 0;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            sleeper.waiting = handle;
            sleeper.position = clock->sleepers_.emplace(deadline, &sleeper);
            cancelId = token.onCancel([this] {
                clock->sleepers_.erase(sleeper.position);
                auto waiting = sleeper.waiting;
                QTimer::singleShot(0, QCoreApplication::instance(), [waiting] { waiting.resume(); });
            });
        }
        void await_resume()
        {
            token.removeOnCancel(cancelId);
            token.checkCancelled();
        }
    };
    // Named (GCC 12, see Task.h).
    Awaiter awaiter{this, monotonic_ + duration, std::move(token), {}, 0};
    co_await awaiter;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const auto target = monotonic_ + by;
    QCoreApplication::processEvents();
    while (!sleepers_.empty() && sleepers_.begin()->first <= target) {
        auto it = sleepers_.begin();
        monotonic_ = it->first;
        Sleeper *sleeper = it->second;
        sleepers_.erase(it);
        sleeper->waiting.resume();
        QCoreApplication::processEvents();
    }
    monotonic_ = target;
    QCoreApplication::processEvents();
}

} // namespace wendle::test
