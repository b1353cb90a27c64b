#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace wendle {

namespace detail {
struct Tracker;
}

// Keeps a change callback registered for as long as it lives.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<std::function<void()>> callback)
        : callback_(std::move(callback))
    {}
    void reset() { callback_.reset(); }

private:
    std::shared_ptr<std::function<void()>> callback_;
};

// The observers of one property: one-shot trackers armed by withObservationTracking, and
// standing subscribers. Main thread only.
class ObservationPoint {
public:
    ObservationPoint() = default;
    ObservationPoint(const ObservationPoint &) = delete;
    ObservationPoint &operator=(const ObservationPoint &) = delete;

    // Records a read with the tracking closure being run, if any.
    void access() const;
    // Fires every armed tracker once (disarming it on all its properties) and calls the
    // subscribers.
    void notify();
    [[nodiscard]] Subscription subscribe(std::function<void()> callback);

private:
    friend void withObservationTracking(const std::function<void()> &, std::function<void()>);
    mutable std::vector<std::shared_ptr<detail::Tracker>> trackers_;
    std::vector<std::weak_ptr<std::function<void()>>> subscribers_;
};

// Runs apply, noting every observable property it reads; the first later change of any of them
// calls onChange once. To keep following, onChange arms the tracking again.
void withObservationTracking(const std::function<void()> &apply, std::function<void()> onChange);

// How a controller follows observable state: observe reads the followed properties inside
// one-shot tracking. Their first change queues one main-thread task that, if owner still
// lives, runs apply, arms the tracking again (the same observe) and runs apply once more, so
// that a change made while apply ran is not missed. Arms only: the caller applies first if it
// needs to. Ends with owner.
void followObservation(QObject *owner, std::function<void()> observe, std::function<void()> apply);

enum class NotifyPolicy {
    onChange, // a write that leaves the value equal notifies nobody
    everyWrite, // for values without equality, and tables written entry by entry
};

template <typename T, NotifyPolicy Policy = NotifyPolicy::onChange>
class Observable {
public:
    Observable() = default;
    explicit Observable(T initial)
        : value_(std::move(initial))
    {}

    const T &get() const
    {
        point_.access();
        return value_;
    }
    const T &operator()() const { return get(); }

    void set(T value)
    {
        if constexpr (Policy == NotifyPolicy::onChange) {
            if (value == value_)
                return;
        }
        value_ = std::move(value);
        point_.notify();
    }

    // Changes the value in place and notifies, whatever changed: tables whose every written
    // entry counts as a change use this.
    template <typename F>
    void mutate(F &&change)
    {
        std::forward<F>(change)(value_);
        point_.notify();
    }

    // The value without recording a read.
    const T &peek() const { return value_; }

    [[nodiscard]] Subscription subscribe(std::function<void()> callback)
    {
        return point_.subscribe(std::move(callback));
    }

private:
    T value_{};
    ObservationPoint point_;
};

} // namespace wendle
