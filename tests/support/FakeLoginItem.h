/*
 * Stands in for the login item: status reports current, and register and unregister first record
 * their name in calls, then either throw GenericError when told to fail, leaving the status as it
 * was, or set it to enabled or notRegistered.
 */
#pragma once

#include "core/Error.h"
#include "core/LoginItem.h"
#include "core/Shared.h"

#include <string>
#include <vector>

namespace wendle::test {

// A login item whose status and failures the test sets; it records the calls made.
class FakeLoginItem final : public LoginItem {
public:
    Status status() const override { return current; }
    void registerItem() override
    {
        calls.push_back("register");
        if (failRegister)
            throw GenericError(QStringLiteral("cannot register"));
        current = Status::enabled;
    }
    void unregisterItem() override
    {
        calls.push_back("unregister");
        if (failUnregister)
            throw GenericError(QStringLiteral("cannot unregister"));
        current = Status::notRegistered;
    }

    Status current = Status::notRegistered;
    bool failRegister = false;
    bool failUnregister = false;
    // One entry per call, failed ones included.
    std::vector<std::string> calls;

private:
    Shared<LoginItem>::Override override_{*this};
};

} // namespace wendle::test
