#include "support/ProcessLoad.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using namespace wendle::test;

// The wake-ups and the CPU of a worker thread count, not the main thread's alone. The worker
// starts once the span has begun, sleeps 20 times (a wake-up each), works 50 ms of its own CPU
// time, and then blocks, alive, until the measure is taken: a thread that has ended is no
// longer in /proc.
TEST(ProcessLoadTest, CountsEveryThreadOfThisProcess)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool worked = false;
    bool released = false;
    std::optional<std::thread> worker;
    QTimer::singleShot(0, [&] {
        worker.emplace([&] {
            for (int i = 0; i < 20; ++i)
                std::this_thread::sleep_for(5ms);
            const auto threadCpu = [] {
                timespec ts{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
                return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
            };
            const double start = threadCpu();
            while (threadCpu() - start < 0.05) {}
            std::unique_lock lock(mutex);
            worked = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
    });
    const ProcessLoad load = measureLoad(2s);
    bool workedWithin = false;
    {
        const std::lock_guard lock(mutex);
        workedWithin = worked;
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(worker.has_value());
    worker->join();

    ASSERT_TRUE(workedWithin) << "the worker did not finish within the span";
    EXPECT_GE(load.wakeUpsPerSecond * load.seconds, 20.0 - 1e-9);
    EXPECT_GE(load.cpuPercent / 100.0 * load.seconds, 0.05 - 1e-3);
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
