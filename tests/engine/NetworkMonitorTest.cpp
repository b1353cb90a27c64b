#include "engine/NetworkMonitor.h"

#include "support/FakeReachabilitySource.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace wendle;
using namespace std::chrono_literals;

namespace {

struct MonitorFixture {
    test::FakeReachabilitySource *source = new test::FakeReachabilitySource;
    std::unique_ptr<NetworkMonitor> monitor =
        std::make_unique<NetworkMonitor>(std::unique_ptr<ReachabilitySource>(source));
    std::vector<bool> seen;
    Subscription subscription = monitor->observeIsOnline([this] { seen.push_back(monitor->isOnline()); });
};

} // namespace

TEST(NetworkMonitor, ReadsOnlineUntilTheFirstAnswerReachesTheMainThread)
{
    MonitorFixture f;
    EXPECT_EQ(f.source->starts(), 1) << "monitoring starts with the monitor";

    f.source->deliver(false);
    EXPECT_TRUE(f.monitor->isOnline()) << "the answer is only queued to the main thread";
    ASSERT_TRUE(test::spinUntil([&] { return !f.monitor->isOnline(); }));
    EXPECT_EQ(f.seen, std::vector<bool>{false});
}

TEST(NetworkMonitor, AnswersFromTheSourceThreadArriveInOrderAndOnlyChangesNotify)
{
    MonitorFixture f;
    const std::vector<bool> answers{true, false, false, true, true, false, true};
    std::thread([&] {
        for (bool online : answers)
            f.source->deliver(online);
    }).join();

    test::drainEvents();
    EXPECT_EQ(f.seen, (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(f.monitor->isOnline());
}

TEST(NetworkMonitor, AnAnswerStillQueuedWhenTheMonitorGoesIsDropped)
{
    MonitorFixture f;
    f.source->deliver(false);
    f.subscription.reset();
    f.monitor.reset();
    test::spinFor(20ms);  // would touch the destroyed monitor (and trip the sanitizers)
}
