/*
 * Implements one-shot change tracking. withObservationTracking runs a closure while a thread-local
 * stack of scopes collects every point it reads through access(), then arms one shared tracker on
 * each point read. notify fires each armed tracker at most once and calls the live subscribers.
 * followObservation keeps following by re-arming after each change, through a queued call on its
 * owner.
 */
#include "Observation.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace wendle {
namespace detail {

// fired is shared by every point the tracker sits on, so the first of them to notify disarms it on
// all the others.
struct Tracker {
    std::function<void()> onChange;
    bool fired = false;
};

namespace {
// The trackers collected while a tracking closure runs; nested closures stack.
thread_local std::vector<std::vector<ObservationPoint *>> *activeScopes = nullptr;
} // namespace

} // namespace detail

void ObservationPoint::access() const
{
    // A read outside any tracking closure, or with no scope open, records nothing.
    if (detail::activeScopes && !detail::activeScopes->empty())
        detail::activeScopes->back().push_back(const_cast<ObservationPoint *>(this));
}

void ObservationPoint::notify()
{
    // Taking the trackers out empties the list first. A tracker armed by a callback below then
    // waits for the next change instead of firing now.
    auto trackers = std::exchange(trackers_, {});
    // Collect first: a callback may destroy this property or arm new trackers on it.
    std::vector<std::shared_ptr<std::function<void()>>> subscribers;
    // Dropping a Subscription leaves an expired entry here, and this step prunes it.
    std::erase_if(subscribers_, [](const auto &weak) { return weak.expired(); });
    for (const auto &weak : subscribers_)
        if (auto callback = weak.lock())
            subscribers.push_back(std::move(callback));

    for (const auto &tracker : trackers) {
        if (tracker->fired)
            continue;
        tracker->fired = true;
        // Moving onChange out releases what it captures, even while other points still hold this
        // tracker.
        auto onChange = std::move(tracker->onChange);
        if (onChange)
            onChange();
    }
    for (const auto &callback : subscribers)
        (*callback)();
}

Subscription ObservationPoint::subscribe(std::function<void()> callback)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    subscribers_.push_back(shared);
    return Subscription(std::move(shared));
}

void withObservationTracking(const std::function<void()> &apply, std::function<void()> onChange)
{
    std::vector<std::vector<ObservationPoint *>> ownScopes;
    // A nested call reuses the outer stack and pushes its own scope. The outermost call uses a
    // local stack that lives only as long as this call.
    auto *scopes = detail::activeScopes ? detail::activeScopes : &ownScopes;
    auto *previous = detail::activeScopes;
    detail::activeScopes = scopes;
    scopes->emplace_back();
    // On an exception the scope is popped and the previous stack restored before rethrowing.
    // Otherwise activeScopes would be left pointing at the destroyed local stack.
    try {
        apply();
    } catch (...) {
        scopes->pop_back();
        detail::activeScopes = previous;
        throw;
    }
    std::vector<ObservationPoint *> read = std::move(scopes->back());
    scopes->pop_back();
    detail::activeScopes = previous;

    // Sorting by address and removing duplicates arms the tracker once per point. For example,
    // reads of A, B, A give two entries.
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    // When apply reads nothing, onChange is dropped and never called.
    if (read.empty())
        return;

    auto tracker = std::make_shared<detail::Tracker>();
    tracker->onChange = std::move(onChange);
    for (ObservationPoint *point : read) {
        // Drop trackers that fired through another property, so a property that never
        // changes does not collect one per re-arming.
        std::erase_if(point->trackers_, [](const auto &t) { return t->fired; });
        point->trackers_.push_back(tracker);
    }
}

namespace {

void armFollowing(QPointer<QObject> owner, std::shared_ptr<const std::function<void()>> observe,
                  std::shared_ptr<const std::function<void()>> apply)
{
    withObservationTracking(*observe, [owner, observe, apply] {
        // owner is a QPointer, so it reads null once the owner is destroyed, and the chain of
        // re-arming stops there.
        if (!owner)
            return;
        // Queued: the change is still being made when observers are told of it.
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, observe, apply] {
                if (!owner)
                    return;
                (*apply)();
                // apply may have destroyed the owner; checking again keeps a dead owner from being
                // re-armed.
                if (!owner)
                    return;
                armFollowing(owner, observe, apply);
                (*apply)();
            },
            Qt::QueuedConnection);
    });
}

} // namespace

void followObservation(QObject *owner, std::function<void()> observe, std::function<void()> apply)
{
    armFollowing(QPointer<QObject>(owner), std::make_shared<const std::function<void()>>(std::move(observe)),
                 std::make_shared<const std::function<void()>>(std::move(apply)));
}

} // namespace wendle
