/*
 * Gives each pill controller test a new PillController, made after the cloud-ready engine has been
 * set up and destroyed before that engine is torn down, so the controller never outlives the
 * engine it follows.
 */
#pragma once

#include "status/PillController.h"
#include "status/PillWindow.h"

#include "support/CloudReadyEngineFixture.h"

#include <memory>

namespace wendle::test {

// The pill's controller following the cloud-ready engine.
class PillControllerFixture : public CloudReadyEngineFixture {
protected:
    void SetUp() override
    {
        CloudReadyEngineFixture::SetUp();
        controller = std::make_unique<PillController>();
    }

    void TearDown() override
    {
        controller.reset();
        CloudReadyEngineFixture::TearDown();
    }

    std::unique_ptr<PillController> controller;
};

} // namespace wendle::test
