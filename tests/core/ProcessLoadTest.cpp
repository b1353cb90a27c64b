#include "support/ProcessLoad.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using namespace wendle::test;

// The wake-ups of a worker thread count, not the main thread's alone: a thread that sleeps 20
// times within the span adds at least 20 switches, and its CPU counts too.
TEST(ProcessLoadTest, CountsEveryThreadOfThisProcess)
{
    std::atomic<bool> slept = false;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            std::this_thread::sleep_for(5ms);
        slept = true;
        // Busy until the measurement ends: a thread that has ended is no longer in /proc.
        while (!done) {}
    });
    const ProcessLoad load = measureLoad(400ms);
    const bool sleptWithin = slept;
    done = true;
    worker.join();

    ASSERT_TRUE(sleptWithin) << "the worker did not get through its sleeps within the span";
    EXPECT_GE(load.wakeUpsPerSecond * 0.4, 20.0);
    EXPECT_GT(load.cpuPercent, 10.0);
    EXPECT_GE(load.threads, 2);
}

TEST(ProcessLoadTest, ReadsAnotherProcess)
{
    QProcess busy;
    busy.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    ASSERT_TRUE(busy.waitForStarted());
    EXPECT_TRUE(spinUntil([&] { return processCpuSeconds(busy.processId()) > 0.05; }));
    const auto threads = threadsOf(busy.processId());
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.begin()->second.name, QStringLiteral("sh"));
    EXPECT_GT(threads.begin()->second.cpuTicks, 0);
    busy.kill();
    busy.waitForFinished();
}

TEST(ProcessLoadTest, MedianAndNoValues)
{
    EXPECT_EQ(median({}), 0.0);
    EXPECT_EQ(median({3, 1, 2}), 2.0);
    EXPECT_EQ(median({4, 1, 3, 2}), 3.0);
}
