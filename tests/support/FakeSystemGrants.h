#pragma once

#include "core/SystemGrants.h"

namespace wendle::test {

// Grants the test decides. A request counts, and gives the grant when the test has said the
// user would (answers*); the microphone request answers at once.
class FakeSystemGrants final : public SystemGrants {
public:
    FakeSystemGrants() = default;
    FakeSystemGrants(const FakeSystemGrants &) = delete;
    FakeSystemGrants &operator=(const FakeSystemGrants &) = delete;

    MicrophonePermission::Status microphone() override { return mic; }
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
    bool accessibility() override { return access; }
    void requestAccessibility() override
    {
        ++accessibilityRequests;
        access = access || answersAccessibility;
    }

    MicrophonePermission::Status mic = MicrophonePermission::Status::undetermined;
    bool input = false;
    bool access = false;
    bool answersMicrophone = true;
    bool answersAccessibility = true;
    int microphoneRequests = 0;
    int inputRequests = 0;
    int accessibilityRequests = 0;

private:
    Shared<SystemGrants>::Override override_{*this};
};

} // namespace wendle::test
