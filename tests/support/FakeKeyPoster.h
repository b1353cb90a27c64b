#pragma once

#include "core/KeyPoster.h"

#include <memory>
#include <optional>

namespace wendle::test {

// Counts paste shortcuts and keeps the last one and its target; fails to create them when told
// to. Counts preparations too, and how many are still kept.
class FakeKeyPoster final : public KeyPoster {
public:
    std::shared_ptr<void> prepare(qint64 targetProcess) override
    {
        ++preparations;
        lastPreparedProcess = targetProcess;
        ++*kept_;
        return std::shared_ptr<void>(kept_.get(), [kept = kept_](void *) { --*kept; });
    }
    bool preparesPastes() const override { return true; }
    int preparationsKept() const { return *kept_; }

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
    int preparations = 0;
    qint64 lastPreparedProcess = 0;

private:
    std::shared_ptr<int> kept_ = std::make_shared<int>(0);
};

} // namespace wendle::test
