#pragma once

#include "platform/KeyPoster.h"

#include <optional>

namespace wendle::test {

// Counts paste shortcuts and keeps the last one; fails to create them when told to.
class FakeKeyPoster final : public KeyPoster {
public:
    bool postPasteShortcut(PasteShortcut shortcut) override
    {
        if (!succeeds)
            return false;
        ++posts;
        lastShortcut = shortcut;
        return true;
    }

    bool succeeds = true;
    int posts = 0;
    std::optional<PasteShortcut> lastShortcut;
};

} // namespace wendle::test
