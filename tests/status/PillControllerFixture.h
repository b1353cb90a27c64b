#pragma once

#include "status/PillController.h"
#include "status/PillWindow.h"

#include "engine/DictationFixture.h"

#include <memory>
#include <optional>

namespace wendle::test {

// The pill's controller following a dictation manager over fakes, set up as the shared one,
// with a key saved and the cloud engine chosen, and a recorder that hears speech. The time is
// virtual unless onSystemClock() says otherwise.
class PillControllerFixture : public DictationFixture {
protected:
    virtual bool onSystemClock() const { return false; }

    void SetUp() override
    {
        DictationFixture::SetUp();
        if (onSystemClock())
            systemTime.emplace(systemClock);
        saveApiKey(QStringLiteral("sk-test"));
        defaults->set(Settings::transcriptionMode.key(), QStringLiteral("onlineOnly"));
        recorder->setSteadyPeak(-20.0f);
        useManager.emplace(*manager);
        controller = std::make_unique<PillController>();
    }

    void TearDown() override
    {
        controller.reset();
        useManager.reset();
        systemTime.reset();
    }

    SystemClock systemClock;
    std::optional<Shared<Clock>::Override> systemTime;
    std::optional<Shared<DictationManager>::Override> useManager;
    std::unique_ptr<PillController> controller;
};

} // namespace wendle::test
