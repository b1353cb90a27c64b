#pragma once

#include "platform/KeyPoster.h"

namespace wendle::test {

// Counts paste shortcuts; fails to create them when told to.
class FakeKeyPoster final : public KeyPoster {
public:
    bool postPasteShortcut() override
    {
        if (!succeeds)
            return false;
        ++posts;
        return true;
    }

    bool succeeds = true;
    int posts = 0;
};

} // namespace wendle::test
