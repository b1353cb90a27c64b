#pragma once

#include "core/Clock.h"
#include "engine/Settings.h"
#include "support/DictationFixture.h"

#include <optional>

namespace wendle::test {

// The engine over fakes, installed as the shared one and ready to dictate in the cloud: a key
// saved, the cloud engine chosen and a recorder that hears speech. The time is virtual unless
// onSystemClock() says otherwise.
class CloudReadyEngineFixture : public DictationFixture {
protected:
    virtual bool onSystemClock() const { return false; }

    void SetUp() override
    {
        DictationFixture::SetUp();
        if (onSystemClock())
            systemTime.emplace(systemClock);
        saveApiKey(QStringLiteral("sk-test"));
        Settings::transcriptionMode.write(*defaults, TranscriptionMode::onlineOnly);
        recorder->setSteadyPeak(-20.0f);
        useManager.emplace(*manager);
    }

    // What follows the shared engine goes first.
    void TearDown() override
    {
        useManager.reset();
        systemTime.reset();
    }

    SystemClock systemClock;
    std::optional<Shared<Clock>::Override> systemTime;
    std::optional<Shared<DictationManager>::Override> useManager;
};

} // namespace wendle::test
