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
            // Named (GCC 12, see Task.h).
            auto sleeping = wendle::sleep(10s, token);
            co_await std::move(sleeping);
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
            // Named (GCC 12, see Task.h).
            auto sleeping = wendle::sleep(d, token);
            co_await std::move(sleeping);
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
    TaskHandle task = spawnTask([](CancellationToken token) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto sleeping = wendle::sleep(60s, token);
        co_await std::move(sleeping);
    });
    QTimer::singleShot(20, [&] { task.cancel(); });
    EXPECT_TRUE(test::spinUntil([&] { return task.isFinished(); }, 2s));
}

TEST(Task, WaitForFinishedResumesAfterTheTaskEnds)
{
    test::FakeClock clock;
    auto worker = spawnTask([](CancellationToken token) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto sleeping = wendle::sleep(100ms, token);
        co_await std::move(sleeping);
    });
    bool waited = false;
    auto waiter = spawnTask([&](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto waiting = worker.waitForFinished();
        co_await std::move(waiting);
        waited = true;
    });
    test::drainEvents();
    EXPECT_FALSE(waited);
    clock.advance(100ms);
    EXPECT_TRUE(test::spinUntil([&] { return waited; }));

    // A waiter whose owner goes ends with it, inside the owner's end, though the task it waits
    // for runs on: its frame is not left behind waiting for an event loop.
    auto longWorker = spawnTask([](CancellationToken token) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto sleeping = wendle::sleep(60s, token);
        co_await std::move(sleeping);
    });
    auto scope = std::make_unique<TaskScope>();
    bool cancelled = false;
    const TaskHandle scoped = scope->spawn([&](CancellationToken token) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto waiting = longWorker.waitForFinished(token);
            co_await std::move(waiting);
        } catch (const CancellationError &) {
            cancelled = true;
        }
    });
    scope.reset();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(scoped.isFinished());
    EXPECT_FALSE(longWorker.isFinished());
    longWorker.end();
}

TEST(Task, OffMainThreadWorkResumesOnTheMainThreadWithResultOrError)
{
    QThread *mainThread = QThread::currentThread();
    QThread *workerThread = nullptr;
    const int result = test::await([&]() -> QCoro::Task<int> {
        // Named (GCC 12, see Task.h).
        auto working = runOffMainThread([&] {
            workerThread = QThread::currentThread();
            return 42;
        });
        const int value = co_await std::move(working);
        EXPECT_EQ(QThread::currentThread(), mainThread);
        co_return value;
    }());
    EXPECT_EQ(result, 42);
    EXPECT_NE(workerThread, mainThread);

    EXPECT_THROW(test::await([]() -> QCoro::Task<int> {
                     // Named (GCC 12, see Task.h).
                     auto working = runOffMainThread([]() -> int { throw std::runtime_error("x"); });
                     co_return co_await std::move(working);
                 }()),
                 std::runtime_error);
}

namespace {

// A task asleep for a minute on the given clock, noting how the sleep ended.
struct Sleeper {
    bool cancelled = false;
    bool woke = false;
    TaskHandle task;

    auto body(Clock &clock)
    {
        return [this, &clock](CancellationToken token) -> QCoro::Task<void> {
            try {
                // Named (GCC 12, see Task.h).
                auto sleeping = clock.sleep(60s, token);
                co_await std::move(sleeping);
                woke = true;
            } catch (const CancellationError &) {
                cancelled = true;
            }
        };
    }
    void start(Clock &clock) { task = spawnTask(body(clock)); }
};

struct ClockKind {
    const char *name;
    std::function<std::unique_ptr<Clock>()> make;
};

const ClockKind clockKinds[] = {
    {"system clock", [] { return std::make_unique<SystemClock>(); }},
    {"fake clock", [] { return std::make_unique<test::FakeClock>(); }},
};

} // namespace

// Whether the clock goes or the task is ended, no event loop runs before the check: what the
// task waited on must have let it finish inside the call, as at the end of the program. Each
// case also has a sleep whose cancel left its resume queued for that event loop.
TEST(Task, ASleepEndsAtOnceWhenItsClockGoesOrItsTaskIsEnded)
{
    struct Ending {
        const char *name;
        std::function<void(std::unique_ptr<Clock> &, Sleeper &, Sleeper &)> end;
    };
    const Ending endings[] = {
        {"the clock goes", [](std::unique_ptr<Clock> &clock, Sleeper &, Sleeper &) { clock.reset(); }},
        {"the tasks end",
         [](std::unique_ptr<Clock> &, Sleeper &waiting, Sleeper &cancelledFirst) {
             waiting.task.end();
             cancelledFirst.task.end();
         }},
    };
    for (const ClockKind &kind : clockKinds) {
        for (const Ending &ending : endings) {
            SCOPED_TRACE(std::string(kind.name) + ", " + ending.name);
            std::unique_ptr<Clock> clock = kind.make();
            Sleeper waiting;
            Sleeper cancelledFirst;
            waiting.start(*clock);
            cancelledFirst.start(*clock);
            cancelledFirst.task.cancel();
            ending.end(clock, waiting, cancelledFirst);
            for (Sleeper *sleeper : {&waiting, &cancelledFirst}) {
                EXPECT_TRUE(sleeper->task.isFinished());
                EXPECT_TRUE(sleeper->cancelled);
            }
            // The queued resume of the first cancel finds the task gone.
            test::drainEvents();
            EXPECT_FALSE(waiting.woke);
        }
    }
}

TEST(Task, OwnedTasksAndScopesEndWithTheirOwner)
{
    test::FakeClock clock;
    Sleeper inSlot;
    Sleeper replaced;
    auto scope = std::make_unique<TaskScope>();
    const CancellationToken lifetime = scope->token();
    {
        OwnedTask slot;
        replaced.start(clock);
        slot = replaced.task;
        inSlot.start(clock);
        slot = inSlot.task;
        EXPECT_TRUE(replaced.task.isCancelled()) << "a task that loses its slot is cancelled";
        EXPECT_FALSE(inSlot.task.isCancelled());
    }
    // The replaced task's resume was queued for an event loop that has not run: the slot's
    // end resumes it too.
    for (Sleeper *sleeper : {&inSlot, &replaced}) {
        EXPECT_TRUE(sleeper->task.isFinished());
        EXPECT_TRUE(sleeper->cancelled);
    }

    bool scopedRan = false;
    scope->spawn([&](CancellationToken token) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto sleeping = wendle::sleep(60s, token);
            co_await std::move(sleeping);
        } catch (const CancellationError &) {
            scopedRan = true;
        }
    });
    EXPECT_FALSE(lifetime.isCancelled());
    scope.reset();
    EXPECT_TRUE(scopedRan);
    EXPECT_TRUE(lifetime.isCancelled());
    EXPECT_TRUE(lifetime.isEnding());
    EXPECT_EQ(clock.unfinishedSleeps(), 0);
}

// What the application's destructor does first: its tasks end there, before anything they
// wait on goes; a task started afterwards belongs to a new scope.
TEST(Task, ApplicationTasksEndWhenTheApplicationEndsThem)
{
    test::FakeClock clock;
    Sleeper before;
    before.task = applicationTasks().spawn(before.body(clock));
    Sleeper after;
    ASSERT_FALSE(before.task.isFinished());
    endApplicationTasks();
    EXPECT_TRUE(before.task.isFinished());
    EXPECT_TRUE(before.cancelled);
    after.task = applicationTasks().spawn(after.body(clock));
    EXPECT_FALSE(after.task.isFinished()) << "a new scope takes the later task";
    endApplicationTasks();
    EXPECT_TRUE(after.task.isFinished());
    EXPECT_EQ(clock.unfinishedSleeps(), 0);
}

class Emitter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

TEST(Task, WaitForSignalEndsWithTheSignalOrTheToken)
{
    Emitter emitter;
    TaskScope scope;
    int fired = 0;
    bool cancelled = false;
    auto waiter = [&](CancellationToken token) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto waiting = waitForSignal(&emitter, &Emitter::fired, token);
            co_await std::move(waiting);
            ++fired;
        } catch (const CancellationError &) {
            cancelled = true;
        }
    };
    TaskHandle signalled = spawnTask(waiter);
    Q_EMIT emitter.fired();
    EXPECT_TRUE(signalled.isFinished());
    EXPECT_EQ(fired, 1);

    TaskHandle ended = spawnTask(waiter);
    ended.end();
    EXPECT_TRUE(ended.isFinished());
    EXPECT_TRUE(cancelled);
    Q_EMIT emitter.fired();
    EXPECT_EQ(fired, 1) << "a cancelled wait is no longer connected";
}

#include "TaskTest.moc"
