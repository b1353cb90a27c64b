#include "core/Task.h"

#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

using namespace std::chrono_literals;
using namespace wendle;

TEST(Task, CancelledSleepEndsEarlyAndTheTaskSeesTheCancellation)
{
    test::FakeClock clock;
    bool sawCancellation = false;
    bool ranPastSleep = false;
    TaskHandle task = spawnTask([&](CancellationToken token) -> QCoro::Task<void> {
        try {
            co_await wendle::sleep(10s, token);
            ranPastSleep = true;
        } catch (const CancellationError &) {
            sawCancellation = true;
        }
    });
    clock.advance(1s);
    EXPECT_FALSE(task.isFinished());
    task.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return task.isFinished(); }));
    EXPECT_TRUE(sawCancellation);
    EXPECT_FALSE(ranPastSleep);
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

TEST(Task, SleepsEndInDeadlineOrderInVirtualTime)
{
    test::FakeClock clock;
    std::vector<int> order;
    auto sleeper = [&](int id, std::chrono::milliseconds d) {
        return spawnTask([&order, id, d](CancellationToken token) -> QCoro::Task<void> {
            co_await wendle::sleep(d, token);
            order.push_back(id);
        });
    };
    auto a = sleeper(1, 500ms);
    auto b = sleeper(2, 200ms);
    clock.advance(499ms);
    EXPECT_EQ(order, std::vector<int>{2});
    clock.advance(1ms);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Task, RealClockSleepIsCancelledPromptly)
{
    TaskHandle task =
        spawnTask([](CancellationToken token) -> QCoro::Task<void> { co_await wendle::sleep(60s, token); });
    QTimer::singleShot(20, [&] { task.cancel(); });
    EXPECT_TRUE(test::spinUntil([&] { return task.isFinished(); }, 2s));
}

TEST(Task, WaitForFinishedResumesAfterTheTaskEnds)
{
    test::FakeClock clock;
    auto worker =
        spawnTask([](CancellationToken token) -> QCoro::Task<void> { co_await wendle::sleep(100ms, token); });
    bool waited = false;
    auto waiter = spawnTask([&](CancellationToken) -> QCoro::Task<void> {
        co_await worker.waitForFinished();
        waited = true;
    });
    test::drainEvents();
    EXPECT_FALSE(waited);
    clock.advance(100ms);
    EXPECT_TRUE(test::spinUntil([&] { return waited; }));
}

TEST(Task, OffMainThreadWorkResumesOnTheMainThreadWithResultOrError)
{
    QThread *mainThread = QThread::currentThread();
    QThread *workerThread = nullptr;
    const int result = test::await([&]() -> QCoro::Task<int> {
        const int value = co_await runOffMainThread([&] {
            workerThread = QThread::currentThread();
            return 42;
        });
        EXPECT_EQ(QThread::currentThread(), mainThread);
        co_return value;
    }());
    EXPECT_EQ(result, 42);
    EXPECT_NE(workerThread, mainThread);

    EXPECT_THROW(test::await([]() -> QCoro::Task<int> {
                     co_return co_await runOffMainThread([]() -> int { throw std::runtime_error("x"); });
                 }()),
                 std::runtime_error);
}
