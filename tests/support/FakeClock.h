#pragma once

#include "core/Clock.h"

#include <map>

namespace wendle::test {

// Virtual time: sleeps end only when the test advances the clock past their deadline, in
// deadline order. Installs itself as the shared clock while it lives.
class FakeClock final : public Clock {
public:
    FakeClock();
    ~FakeClock() override;

    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override { return monotonic_; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override;

    // Moves time forward, resuming every sleep that falls due, each at its own deadline, and
    // running the event loop after each so queued continuations run in order.
    void advance(std::chrono::milliseconds by);
    void setNow(const QDateTime &wallClock);
    int pendingSleeps() const { return int(sleepers_.size()); }

private:
    struct Sleeper;
    std::chrono::nanoseconds monotonic_{std::chrono::hours(1)};
    QDateTime wallOrigin_;
    std::chrono::nanoseconds wallOriginMonotonic_{std::chrono::hours(1)};
    std::multimap<std::chrono::nanoseconds, Sleeper *> sleepers_;
    Shared<Clock>::Override override_{*this};
};

} // namespace wendle::test
