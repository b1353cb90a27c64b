#include "Task.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>

namespace wendle {
namespace detail {

struct TaskState {
    bool cancelled = false;
    bool finished = false;
    int nextCallbackId = 1;
    std::map<int, std::function<void()>> cancelCallbacks;
    std::vector<std::coroutine_handle<>> waiters;
};

} // namespace detail

CancellationToken::CancellationToken() = default;

CancellationToken::CancellationToken(std::shared_ptr<detail::TaskState> state)
    : state_(std::move(state))
{}

bool CancellationToken::isCancelled() const
{
    return state_ && state_->cancelled;
}

void CancellationToken::checkCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

int CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!state_)
        return 0;
    if (state_->cancelled) {
        callback();
        return 0;
    }
    const int id = state_->nextCallbackId++;
    state_->cancelCallbacks.emplace(id, std::move(callback));
    return id;
}

void CancellationToken::removeOnCancel(int id) const
{
    if (state_)
        state_->cancelCallbacks.erase(id);
}

TaskHandle TaskHandle::create()
{
    TaskHandle handle;
    handle.state_ = std::make_shared<detail::TaskState>();
    return handle;
}

void TaskHandle::cancel()
{
    if (!state_ || state_->cancelled)
        return;
    state_->cancelled = true;
    // Callbacks may remove others or cancel again; run a detached copy.
    auto callbacks = std::exchange(state_->cancelCallbacks, {});
    for (auto &[id, callback] : callbacks)
        callback();
}

bool TaskHandle::isCancelled() const
{
    return state_ && state_->cancelled;
}

bool TaskHandle::isFinished() const
{
    return !state_ || state_->finished;
}

CancellationToken TaskHandle::token() const
{
    return CancellationToken(state_);
}

void TaskHandle::markFinished() const
{
    state_->finished = true;
    state_->cancelCallbacks.clear();
    auto waiters = std::exchange(state_->waiters, {});
    // Waiters resume from the event loop, not from inside the finishing task's frame.
    for (auto waiter : waiters)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> TaskHandle::waitForFinished() const
{
    struct Awaiter {
        std::shared_ptr<detail::TaskState> state;
        bool await_ready() const noexcept { return !state || state->finished; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    // Named (GCC 12, see Task.h).
    Awaiter awaiter{state_};
    co_await awaiter;
}

} // namespace wendle
