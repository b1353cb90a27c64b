/*
 * Runs the engine-over-fakes tests under gtest, with setOnline letting a test switch the network
 * path and wait until the monitor agrees.
 */
#pragma once

#include "engine/Settings.h"
#include "support/DictationFakes.h"

#include <gtest/gtest.h>

namespace wendle::test {

// The engine over fakes (DictationFakes) as a test fixture.
class DictationFixture : public ::testing::Test, public DictationFakes {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void setOnline(bool online)
    {
        reachability->deliver(online);
        // The fake's delivery reaches the monitor later, so this waits for isOnline to match
        // rather than checking once.
        ASSERT_TRUE(spinUntil([&] { return network->isOnline() == online; }));
    }

    FocusPaster::DeliveryMode deliveredMode() const
    {
        return FocusPaster::DeliveryMode::clipboardOnly(FocusPaster::ClipboardReason::userDisabled);
    }
};

} // namespace wendle::test
