/*
 * Tests that the monitor takes reachability answers from a source that may call from any thread,
 * and applies them only on the main thread through queued calls. isOnline reads true until the
 * first answer is delivered. Observers are told only about changes, and a call still queued when
 * the monitor is destroyed is dropped.
 */
#include "engine/NetworkMonitor.h"

#include "support/FakeReachabilitySource.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace wendle;
using namespace std::chrono_literals;

namespace {

struct MonitorFixture {
    // The monitor owns the fake, so this raw pointer is usable only while monitor lives.
    test::FakeReachabilitySource *source = new test::FakeReachabilitySource;
    std::unique_ptr<NetworkMonitor> monitor =
        std::make_unique<NetworkMonitor>(std::unique_ptr<ReachabilitySource>(source));
    std::vector<bool> seen;
    // Each notification records the value that isOnline has at that moment.
    Subscription subscription = monitor->observeIsOnline([this] { seen.push_back(monitor->isOnline()); });
};

// Counts the queued calls the main thread delivers while it lives.
class QueuedCalls final : public QObject {
public:
    QueuedCalls() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCalls() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Queued calls arrive as MetaCall events, so counting them counts deliveries. Returning
        // false lets every event go on to its receiver.
        if (event->type() == QEvent::MetaCall)
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

} // namespace

TEST(NetworkMonitor, ReadsOnlineUntilTheFirstAnswerReachesTheMainThread)
{
    MonitorFixture f;
    EXPECT_EQ(f.source->starts(), 1) << "monitoring starts with the monitor";

    f.source->deliver(false);
    EXPECT_TRUE(f.monitor->isOnline()) << "the answer is only queued to the main thread";
    // spinUntil runs the event loop until the queued answer has been applied.
    ASSERT_TRUE(test::spinUntil([&] { return !f.monitor->isOnline(); }));
    EXPECT_EQ(f.seen, std::vector<bool>{false});
}

TEST(NetworkMonitor, AnswersFromTheSourceThreadArriveInOrderAndOnlyChangesNotify)
{
    MonitorFixture f;
    const std::vector<bool> answers{true, false, false, true, true, false, true};
    // The thread is joined before the events are drained, so all seven answers wait in the queue
    // and are delivered in order.
    std::thread([&] {
        for (bool online : answers)
            f.source->deliver(online);
    }).join();

    test::drainEvents();
    // Starting from online, the answers true, false, false, true, true, false, true contain four
    // changes; the repeated values notify nobody.
    EXPECT_EQ(f.seen, (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(f.monitor->isOnline());
}

// A queued answer reaches the monitor as a queued call; one still queued when the monitor goes
// must go with it, not run on the destroyed monitor later.
TEST(NetworkMonitor, AnAnswerStillQueuedWhenTheMonitorGoesIsDropped)
{
    for (const bool monitorGoes : {false, true}) {
        SCOPED_TRACE(monitorGoes ? "monitor destroyed" : "monitor kept");
        MonitorFixture f;
        f.source->deliver(false);
        if (monitorGoes) {
            // The subscription is dropped first because its callback reads the monitor.
            f.subscription.reset();
            f.monitor.reset();
        }
        // The counter is created after deliver(), so it counts only what the drain delivers.
        QueuedCalls delivered;
        test::drainEvents();
        EXPECT_EQ(delivered.count(), monitorGoes ? 0 : 1);
        if (!monitorGoes) {
            EXPECT_EQ(f.seen, std::vector<bool>{false});
        }
    }
}
