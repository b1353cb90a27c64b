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
    bool isCancelled() const;
    bool isFinished() const;
    bool isValid() const { return state_ != nullptr; }
    CancellationToken token() const;

    // Resumes the awaiting coroutine once the task has finished (at once if it has).
    QCoro::Task<void> waitForFinished() const;

private:
    template <typename F>
    friend TaskHandle spawnTask(F &&body);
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
