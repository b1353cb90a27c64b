#include "Task.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>

namespace wendle {
namespace detail {

struct TaskState {
    bool cancelled = false;
    bool ending = false;
    bool finished = false;
    int nextCallbackId = 1;
    std::map<int, std::function<void()>> cancelCallbacks;
    // Resumes after a cancellation that wait for the event loop; end() runs them first.
    std::map<int, std::function<void()>> pendingResumes;
    // Resume what waits for the task's end; each is a no-op once its waiter has gone on.
    std::vector<std::function<void()>> waiters;
};

namespace {

void runPendingResume(TaskState &state, int id)
{
    auto it = state.pendingResumes.find(id);
    if (it == state.pendingResumes.end())
        return;
    std::function<void()> resume = std::move(it->second);
    state.pendingResumes.erase(it);
    resume();
}

} // namespace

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

bool CancellationToken::isEnding() const
{
    return state_ && state_->ending;
}

void CancellationToken::resumeCancelled(std::function<void()> resume) const
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!state_ || state_->ending || !app) {
        resume();
        return;
    }
    const int id = state_->nextCallbackId++;
    state_->pendingResumes.emplace(id, std::move(resume));
    std::weak_ptr<detail::TaskState> weak = state_;
    QMetaObject::invokeMethod(
        app,
        [weak, id] {
            if (auto state = weak.lock())
                detail::runPendingResume(*state, id);
        },
        Qt::QueuedConnection);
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

void TaskHandle::end()
{
    // A copy: what the task runs may drop the handle this is called on.
    const std::shared_ptr<detail::TaskState> state = state_;
    if (!state || state->finished)
        return;
    state->ending = true;
    cancel();
    // A cancel() before this one left its resumes to the event loop.
    while (!state->pendingResumes.empty())
        detail::runPendingResume(*state, state->pendingResumes.begin()->first);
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
    for (auto &waiter : waiters)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(waiter), Qt::QueuedConnection);
}

QCoro::Task<void> TaskHandle::waitForFinished(CancellationToken token) const
{
    token.checkCancelled();
    // Resumed once: by the task's end (from the event loop) or by the waiter's cancellation,
    // whichever comes first.
    struct Wait {
        std::coroutine_handle<> waiting;
        void resume()
        {
            if (waiting)
                std::exchange(waiting, nullptr).resume();
        }
    };
    struct Awaiter {
        std::shared_ptr<detail::TaskState> state;
        CancellationToken token;
        std::shared_ptr<Wait> wait = std::make_shared<Wait>();
        int cancelId = 0;

        bool await_ready() const noexcept { return !state || state->finished; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            wait->waiting = handle;
            std::weak_ptr<Wait> weak = wait;
            const auto resume = [weak] {
                if (auto w = weak.lock())
                    w->resume();
            };
            state->waiters.push_back(resume);
            cancelId = token.onCancel([this, resume] { token.resumeCancelled(resume); });
        }
        void await_resume() const
        {
            token.removeOnCancel(cancelId);
            token.checkCancelled();
        }
    };
    // Named (GCC 12, see Task.h).
    Awaiter awaiter{state_, std::move(token)};
    co_await awaiter;
}

OwnedTask::~OwnedTask()
{
    handle_.end();
    for (TaskHandle &task : std::exchange(replaced_, {}))
        task.end();
}

OwnedTask &OwnedTask::operator=(TaskHandle task)
{
    std::erase_if(replaced_, [](const TaskHandle &old) { return old.isFinished(); });
    if (!handle_.isFinished()) {
        handle_.cancel();
        replaced_.push_back(handle_);
    }
    handle_ = std::move(task);
    return *this;
}

TaskScope::TaskScope()
    : lifetime_(TaskHandle::create())
{}

TaskScope::~TaskScope()
{
    // The owner's own coroutines first: the tasks that await them then end with them.
    lifetime_.end();
    for (TaskHandle &task : std::exchange(tasks_, {}))
        task.end();
}

namespace {
TaskScope *applicationScope = nullptr;
bool endsWithTheApplication = false;
} // namespace

TaskScope &applicationTasks()
{
    if (!applicationScope) {
        applicationScope = new TaskScope;
        // Post routines run first in the application's destructor, while its children and
        // its event dispatcher are still there. Without an application object the scope
        // lasts for the run.
        if (!endsWithTheApplication && QCoreApplication::instance()) {
            qAddPostRoutine(endApplicationTasks);
            endsWithTheApplication = true;
        }
    }
    return *applicationScope;
}

void endApplicationTasks()
{
    endsWithTheApplication = false;
    delete std::exchange(applicationScope, nullptr);
}

} // namespace wendle
