#pragma once

#include "core/KeyPoster.h"

#include <optional>

namespace wendle::test {

// Counts paste shortcuts and keeps the last one and its target; fails to create them when told
// to.
class FakeKeyPoster final : public KeyPoster {
public:
    QCoro::Task<bool> postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override
    {
        if (!succeeds)
            co_return false;
        ++posts;
        lastShortcut = shortcut;
        lastTargetProcess = targetProcess;
        co_return true;
    }

    bool succeeds = true;
    int posts = 0;
    std::optional<PasteShortcut> lastShortcut;
    qint64 lastTargetProcess = 0;
};

} // namespace wendle::test
