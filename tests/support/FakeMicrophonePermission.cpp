/*
 * Answers microphone requests at once from the set answer, or, while holding, parks each request
 * as a Prompt in waiting_ until answerPendingRequests or the destructor resumes it.
 */
#include "FakeMicrophonePermission.h"

#include "core/Error.h"

namespace wendle::test {

// One request waiting for the test's answer; closed, it ends without one.
struct FakeMicrophonePermission::Prompt {
    FakeMicrophonePermission *permission;
    std::coroutine_handle<> waiting;
    bool closed = false;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        waiting = handle;
        permission->waiting_.push_back(this);
    }
    void await_resume() const
    {
        if (closed)
            throw CancellationError();
    }
};

FakeMicrophonePermission::~FakeMicrophonePermission()
{
    // The list is swapped out before resuming, so a request started by a resumed coroutine joins a
    // fresh list; closed prompts throw CancellationError.
    for (Prompt *prompt : std::exchange(waiting_, {})) {
        prompt->closed = true;
        prompt->waiting.resume();
    }
}

QCoro::Task<bool> FakeMicrophonePermission::request()
{
    ++requestCount_;
    if (holdRequests_) {
        // Named (GCC 12, see Task.h).
        Prompt prompt{this, {}};
        co_await prompt;
        // A held request reports the status that answerPendingRequests set.
        co_return status_ == Status::granted;
    }
    status_ = answer_ ? Status::granted : Status::denied;
    co_return answer_;
}

void FakeMicrophonePermission::answerPendingRequests(bool granted)
{
    answer_ = granted;
    status_ = granted ? Status::granted : Status::denied;
    for (Prompt *prompt : std::exchange(waiting_, {}))
        prompt->waiting.resume();
}

} // namespace wendle::test
