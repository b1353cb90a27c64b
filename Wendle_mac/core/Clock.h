#pragma once

#include "Shared.h"
#include "Task.h"

#include <QDateTime>

#include <chrono>
#include <set>

namespace wendle {

// Time as the program sees it. The real clock runs timers on the event loop; the tests put a
// virtual clock in its place so that delays are stepped, never slept.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time, for what is stored or shown as a date.
    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary origin, for durations and animation phases.
    virtual std::chrono::nanoseconds monotonic() const = 0;
    // Ends after the duration, or early with CancellationError when the token is cancelled or
    // the clock goes.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) = 0;

    // Shared<Clock>: the system clock in the program; a test's FakeClock overrides it.
    static Clock &shared() { return Shared<Clock>::get(); }
};

// Suspends for the duration on the shared clock; a cancellation ends the wait early with
// CancellationError.
QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token);

class SystemClock final : public Clock {
public:
    SystemClock() = default;
    ~SystemClock() override;
    SystemClock(const SystemClock &) = delete;
    SystemClock &operator=(const SystemClock &) = delete;

    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override;

private:
    struct Sleep;
    std::set<Sleep *> sleeps_;
    bool ending_ = false;
};

// Seconds from one monotonic reading to another, as animation code uses them.
inline double secondsBetween(std::chrono::nanoseconds from, std::chrono::nanoseconds to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Seconds elapsed since start on the shared clock, as log lines write times: two decimals, and
// always '.', whatever the locale.
QString formatSecondsSince(std::chrono::nanoseconds start);

} // namespace wendle
