#pragma once

#include "core/Clock.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace wendle::test {

// Virtual time: sleeps end only when the test advances the clock past their deadline, in
// deadline order. Installs itself as the shared clock while it lives; when it goes, every sleep
// still pending on it ends with CancellationError, as the system clock's do.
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
    // Pending sleeps and cancelled ones whose task has not been resumed yet: the frames that
    // would be left suspended if no event loop ran again.
    int unfinishedSleeps() const { return int(sleepers_.size() + cancelled_.size()); }

private:
    struct Sleeper;
    std::chrono::nanoseconds monotonic_{std::chrono::hours(1)};
    QDateTime wallOrigin_;
    std::chrono::nanoseconds wallOriginMonotonic_{std::chrono::hours(1)};
    std::multimap<std::chrono::nanoseconds, std::shared_ptr<Sleeper>> sleepers_;
    // Cancelled sleeps whose resume waits for the event loop.
    std::set<std::shared_ptr<Sleeper>> cancelled_;
    bool ending_ = false;
    std::optional<Shared<Clock>::Override> override_{std::in_place, *this};
};

} // namespace wendle::test
