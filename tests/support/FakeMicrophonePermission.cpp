#include "FakeMicrophonePermission.h"

namespace wendle::test {

QCoro::Task<bool> FakeMicrophonePermission::request()
{
    ++requestCount_;
    if (holdRequests_) {
        struct Prompt {
            FakeMicrophonePermission *permission;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { permission->waiting_.push_back(handle); }
            void await_resume() const noexcept {}
        };
        co_await Prompt{this};
        co_return status_ == Status::granted;
    }
    status_ = answer_ ? Status::granted : Status::denied;
    co_return answer_;
}

void FakeMicrophonePermission::answerPendingRequests(bool granted)
{
    answer_ = granted;
    status_ = granted ? Status::granted : Status::denied;
    for (auto waiting : std::exchange(waiting_, {}))
        waiting.resume();
}

} // namespace wendle::test
