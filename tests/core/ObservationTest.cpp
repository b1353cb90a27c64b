/*
 * Tests Observable values and the tracking built on them. Under the default policy, subscribe
 * notifies only when the value actually changes, while everyWrite notifies on every set or mutate.
 * withObservationTracking runs a read closure, then fires its change closure once, for the first
 * change to anything read through get() (peek() is not tracked), and must then be armed again.
 * followObservation re-arms itself, applies in a later queued task and stops once its owner
 * QObject is destroyed.
 */
#include "core/Observation.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace wendle;

TEST(Observation, EqualWritesDoNotNotifyButRealChangesDo)
{
    Observable<int> value(1);
    int notifications = 0;
    auto subscription = value.subscribe([&] { ++notifications; });

    // Equal to the current 1, so no notification.
    value.set(1);
    EXPECT_EQ(notifications, 0);
    value.set(2);
    value.set(2);
    EXPECT_EQ(notifications, 1);
}

TEST(Observation, EveryWritePolicyNotifiesEqualValuesAndTableEntries)
{
    Observable<int, NotifyPolicy::everyWrite> error(0);
    Observable<std::map<int, int>, NotifyPolicy::everyWrite> table;
    int notifications = 0;
    auto a = error.subscribe([&] { ++notifications; });
    auto b = table.subscribe([&] { ++notifications; });

    error.set(0);
    error.set(0);
    table.mutate([](auto &t) { t[1] = 5; });
    table.mutate([](auto &t) { t[1] = 5; });
    // Two sets and two mutates, each counted though the values repeat: 4.
    EXPECT_EQ(notifications, 4);
}

TEST(Observation, TrackedClosureFiresOncePerArmingAndOnlyForWhatItRead)
{
    Observable<int> read(0);
    Observable<int> other(0);
    int fired = 0;
    // Only read is tracked, because the read closure calls get on it alone.
    withObservationTracking([&] { (void)read.get(); }, [&] { ++fired; });

    other.set(1);
    EXPECT_EQ(fired, 0) << "a property the closure did not read";
    read.set(1);
    read.set(2);
    EXPECT_EQ(fired, 1) << "one-shot until armed again";

    withObservationTracking([&] { (void)read.get(); }, [&] { ++fired; });
    read.set(3);
    EXPECT_EQ(fired, 2);
}

TEST(Observation, ReadingTwoPropertiesFiresOnceForChangesToBoth)
{
    Observable<int> a(0);
    Observable<int> b(0);
    int fired = 0;
    withObservationTracking(
        [&] {
            (void)a.get();
            (void)b.get();
        },
        [&] { ++fired; });
    a.set(1);
    b.set(1);
    // Reading both still fires once; b's change finds the closure already spent.
    EXPECT_EQ(fired, 1);
}

TEST(Observation, ReArmingFromTheChangeHandlerKeepsFollowing)
{
    Observable<int> value(0);
    std::vector<int> seen;
    std::function<void()> follow = [&] {
        withObservationTracking([&] { seen.push_back(value.get()); }, [&] { follow(); });
    };
    follow();
    value.set(1);
    value.set(1);
    value.set(2);
    // Each firing re-arms with a fresh read, so seen gets 0, 1 and 2; the repeated set to 1 adds
    // nothing.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(Observation, DroppedSubscriptionIsNotCalledAndPeekIsNotTracked)
{
    Observable<int> value(0);
    int calls = 0;
    auto subscription = value.subscribe([&] { ++calls; });
    // Resetting the subscription ends it.
    subscription.reset();
    value.set(1);
    EXPECT_EQ(calls, 0);

    int fired = 0;
    // peek reads without registering, so the change to 2 fires nothing.
    withObservationTracking([&] { (void)value.peek(); }, [&] { ++fired; });
    value.set(2);
    EXPECT_EQ(fired, 0);
}

TEST(Observation, FollowingAppliesTwiceInOneQueuedTaskAndEndsWithItsOwner)
{
    Observable<int> followed(0);
    Observable<int> notFollowed(0);
    auto owner = std::make_unique<QObject>();
    std::vector<int> applied;
    followObservation(
        owner.get(), [&] { (void)followed.get(); }, [&] { applied.push_back(followed.peek()); });

    followed.set(1);
    followed.set(2);
    EXPECT_TRUE(applied.empty()) << "the change is applied in a later task, not while it is made";
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, (std::vector<int>{2, 2})) << "two changes in one turn: one task, apply, re-arm, apply";

    notFollowed.set(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.size(), 2u);

    followed.set(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, (std::vector<int>{2, 2, 3, 3})) << "re-armed after each change";

    followed.set(4);
    // The owner goes while the apply for 4 is still queued, and that apply is dropped.
    owner.reset();
    QCoreApplication::processEvents();
    followed.set(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.size(), 4u) << "nothing runs once the owner is gone";
}
