#pragma once

#include "core/MicrophonePermission.h"

#include <coroutine>
#include <vector>

namespace wendle::test {

// A microphone permission the test decides. A request records the answer as the new status;
// with holdRequests set, requests wait until answerPendingRequests, as a user's prompt would.
class FakeMicrophonePermission final : public MicrophonePermission {
public:
    explicit FakeMicrophonePermission(Status status = Status::granted)
        : status_(status)
    {}
    // Requests still waiting end with CancellationError, as a prompt that closes unanswered.
    ~FakeMicrophonePermission() override;

    Status status() const override { return status_; }
    QCoro::Task<bool> request() override;

    void setStatus(Status status) { status_ = status; }
    // The answer of the user to the next requests.
    void setAnswer(bool granted) { answer_ = granted; }
    void setHoldRequests(bool hold) { holdRequests_ = hold; }
    // Resumes every waiting request with this answer.
    void answerPendingRequests(bool granted);

    int requestCount() const { return requestCount_; }
    int pendingRequests() const { return int(waiting_.size()); }

private:
    Status status_;
    bool answer_ = true;
    bool holdRequests_ = false;
    int requestCount_ = 0;
    struct Prompt;
    std::vector<Prompt *> waiting_;
};

} // namespace wendle::test
