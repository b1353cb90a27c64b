#pragma once

#include "Error.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wendle {

// Writing coroutines for GCC 12 (Debian 12's compiler), which miscompiles two patterns:
// - A temporary that lives in a co_await expression (a task returned by a call, a braced
//   awaiter, a lambda's captures, a braced aggregate initialised from a co_await result) can
//   be destroyed twice, above all when the awaited operation throws: seen as heap corruption
//   and as a token or state released twice. Every such object is named first and then
//   awaited: `auto sending = http.send(...); co_await std::move(sending);`.
// - A suspension inside a switch statement can resume into a destroyed frame: awaits stay out
//   of switch bodies.
// Code written this way says "named" or "out of a switch" beside it and points here.

namespace detail {
struct TaskState;
}

// The cancellation flag of one task. Copies share the flag. Code that suspends checks it after
// every suspension (checkCancelled) or lets a waiting operation end early (onCancel).
class CancellationToken {
public:
    // A token that is never cancelled.
    CancellationToken();

    bool isCancelled() const;
    // Throws CancellationError when the task has been cancelled.
    void checkCancelled() const;

    // Runs callback once when the task is cancelled (at once if it already is). The returned
    // id removes it again; a callback outliving what it touches must be removed.
    int onCancel(std::function<void()> callback) const;
    void removeOnCancel(int id) const;

    // Whether the task is being ended because its owner goes (TaskHandle::end). No event loop
    // may run before the owner is gone, so what the task waits on must let it go on at once.
    bool isEnding() const;
    // For an onCancel callback: runs resume, which lets the waiting task go on, from the event
    // loop so that the canceller's stack is not re-entered; at once when the task is ending,
    // or when an end() comes before the event loop has run it.
    void resumeCancelled(std::function<void()> resume) const;

private:
    friend class TaskHandle;
    explicit CancellationToken(std::shared_ptr<detail::TaskState> state);
    std::shared_ptr<detail::TaskState> state_;
};

// A main-thread task started with spawnTask. Dropping the handle does not stop the task;
// cancel() does, at the task's next suspension point.
class TaskHandle {
public:
    TaskHandle() = default;

    void cancel();
    // Cancels the task for an owner that goes, and has what the task waits on let it go on
    // now, inside this call, so the task runs to its end (and its frame is freed) before the
    // owner is gone: a task suspended in a sleep, an HTTP request or another cancellable wait
    // has finished when end() returns. The task must not touch its owner once it sees the
    // cancellation.
    void end();
    bool isCancelled() const;
    bool isFinished() const;
    bool isValid() const { return state_ != nullptr; }
    CancellationToken token() const;

    // Resumes the awaiting coroutine once the task has finished (at once if it has), or with
    // CancellationError once token is cancelled: a waiter whose owner goes is not left waiting
    // on a task that finishes only later, or never.
    QCoro::Task<void> waitForFinished(CancellationToken token = {}) const;

private:
    template <typename F>
    friend TaskHandle spawnTask(F &&body);
    friend class TaskScope;
    static TaskHandle create();
    void markFinished() const;
    std::shared_ptr<detail::TaskState> state_;
};

// Starts body(token) as a task on the calling (main) thread and returns at once; the body runs
// until its first suspension before spawnTask returns. Errors that escape the body are
// dropped: the owner of a task stores what it needs before it ends.
template <typename F>
TaskHandle spawnTask(F &&body)
{
    TaskHandle handle = TaskHandle::create();
    [](std::decay_t<F> fn, TaskHandle h) -> QCoro::Task<void> {
        try {
            co_await fn(h.token());
        } catch (...) {}
        h.markFinished();
    }(std::forward<F>(body), handle);
    return handle;
}

// The one task slot of an owner (a timer, a pending hide): the task it holds is cancelled when
// another takes its place or the slot is reset, and ended (TaskHandle::end) when the slot goes
// with its owner, together with any cancelled one whose resume still waits for the event loop.
class OwnedTask {
public:
    OwnedTask() = default;
    ~OwnedTask();
    OwnedTask(const OwnedTask &) = delete;
    OwnedTask &operator=(const OwnedTask &) = delete;

    OwnedTask &operator=(TaskHandle task);

    void cancel() { handle_.cancel(); }
    // Cancels the task and empties the slot.
    void reset() { *this = TaskHandle(); }
    // Ends the task (TaskHandle::end) and empties the slot.
    void end() { std::exchange(handle_, {}).end(); }
    bool isValid() const { return handle_.isValid(); }
    bool isFinished() const { return handle_.isFinished(); }
    bool isCancelled() const { return handle_.isCancelled(); }

private:
    TaskHandle handle_;
    // Cancelled tasks that had the slot before and have not finished yet.
    std::vector<TaskHandle> replaced_;
};

// The tasks an owner starts, and the owner's lifetime as a token. Declared as the owner's last
// member, so it goes first: every task still running is ended (TaskHandle::end), and token()
// is cancelled as ending, which the owner's own coroutines that other tasks await pass to what
// they wait on and check before touching the owner again.
class TaskScope {
public:
    TaskScope();
    ~TaskScope();
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

    CancellationToken token() const { return lifetime_.token(); }

    template <typename F>
    TaskHandle spawn(F &&body)
    {
        std::erase_if(tasks_, [](const TaskHandle &task) { return task.isFinished(); });
        TaskHandle task = spawnTask(std::forward<F>(body));
        if (!task.isFinished())
            tasks_.push_back(task);
        return task;
    }

private:
    TaskHandle lifetime_;
    std::vector<TaskHandle> tasks_;
};

// The tasks that run to their end whatever window or object started them (a key save once
// its pane has closed): they belong to the application and are ended when its object goes,
// before its children (the network manager among them). Main thread only.
TaskScope &applicationTasks();
// Ends them now (TaskHandle::end); what runs as the application goes calls it first.
void endApplicationTasks();

// Resumes the awaiting coroutine when sender emits signal, or with CancellationError once the
// token is cancelled (QCoro's signal wait would never resume when the sender goes first).
template <typename Sender, typename Signal>
QCoro::Task<void> waitForSignal(Sender *sender, Signal signal, CancellationToken token)
{
    token.checkCancelled();
    struct Wait {
        std::coroutine_handle<> waiting;
        QMetaObject::Connection connection;
        void resume()
        {
            QObject::disconnect(connection);
            if (waiting)
                std::exchange(waiting, nullptr).resume();
        }
    };
    struct Awaiter {
        Sender *sender;
        Signal signal;
        CancellationToken token;
        std::shared_ptr<Wait> wait = std::make_shared<Wait>();
        int cancelId = 0;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            wait->waiting = handle;
            std::weak_ptr<Wait> weak = wait;
            wait->connection = QObject::connect(sender, signal, [weak] {
                if (auto w = weak.lock())
                    w->resume();
            });
            cancelId = token.onCancel([this, weak] {
                if (auto w = weak.lock())
                    QObject::disconnect(w->connection);
                token.resumeCancelled([weak] {
                    if (auto w = weak.lock())
                        w->resume();
                });
            });
        }
        void await_resume() const
        {
            token.removeOnCancel(cancelId);
            token.checkCancelled();
        }
    };
    // Named (GCC 12, see above).
    Awaiter awaiter{sender, signal, std::move(token)};
    co_await awaiter;
}

namespace detail {
template <typename R>
struct WorkerOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template <>
struct WorkerOutcome<void> {
    std::exception_ptr error;
};
} // namespace detail

// Runs fn on the worker pool and resumes the awaiting coroutine on the thread that awaited,
// with fn's result, or rethrowing fn's own exception (QtConcurrent would wrap it).
template <typename F>
auto runOffMainThread(F &&fn) -> QCoro::Task<std::invoke_result_t<std::decay_t<F>>>
{
    using R = std::invoke_result_t<std::decay_t<F>>;
    using Outcome = detail::WorkerOutcome<R>;
    QFuture<Outcome> future = QtConcurrent::run([work = std::forward<F>(fn)]() mutable {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*outcome.value);
}

} // namespace wendle
