#pragma once

#include "core/SystemGrants.h"
#include "core/Task.h"

#include <QTimer>

namespace wendle::test {

// Grants the test decides. A request counts, and gives the grant when the test has said the
// user would (answers*); the microphone request answers at once.
class FakeSystemGrants final : public SystemGrants {
public:
    FakeSystemGrants() { accessibilityAnswer_.setSingleShot(true); }
    FakeSystemGrants(const FakeSystemGrants &) = delete;
    FakeSystemGrants &operator=(const FakeSystemGrants &) = delete;

    MicrophonePermission::Status microphone() override { return mic; }
    QString microphoneMissing() override { return micMissing; }
    QCoro::Task<void> requestMicrophone() override
    {
        ++microphoneRequests;
        if (mic == MicrophonePermission::Status::undetermined)
            mic = answersMicrophone ? MicrophonePermission::Status::granted
                                    : MicrophonePermission::Status::denied;
        co_return;
    }
    bool inputMonitoring() override { return input; }
    void requestInputMonitoring() override { ++inputRequests; }
    QCoro::Task<std::optional<bool>> accessibility(CancellationToken token) override
    {
        ++accessibilityQuestions;
        if (holdsAccessibilityAnswers) {
            // Named (GCC 12, see Task.h).
            auto waiting = waitForSignal(&accessibilityAnswer_, &QTimer::timeout, token);
            co_await std::move(waiting);
        }
        co_return answersAccessibilityQuestions ? std::optional(access) : std::nullopt;
    }
    // Lets the held accessibility questions have their answers.
    void answerAccessibility() { accessibilityAnswer_.start(0); }
    void requestAccessibility() override
    {
        ++accessibilityRequests;
        access = access || answersAccessibility;
    }

    MicrophonePermission::Status mic = MicrophonePermission::Status::undetermined;
    QString micMissing;
    bool input = false;
    bool access = false;
    bool answersMicrophone = true;
    bool answersAccessibility = true;
    int microphoneRequests = 0;
    int inputRequests = 0;
    int accessibilityRequests = 0;
    // Asked whether accessibility is on; held until answerAccessibility() while
    // holdsAccessibilityAnswers, and answered with nothing (no answer in time) without
    // answersAccessibilityQuestions.
    int accessibilityQuestions = 0;
    bool holdsAccessibilityAnswers = false;
    bool answersAccessibilityQuestions = true;

private:
    QTimer accessibilityAnswer_;
    Shared<SystemGrants>::Override override_{*this};
};

} // namespace wendle::test
