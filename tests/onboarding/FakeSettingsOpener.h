#pragma once

#include "onboarding/SettingsOpener.h"

#include <vector>

namespace wendle::test {

// Records the panels asked for instead of opening anything.
class FakeSettingsOpener final : public SettingsOpener {
public:
    FakeSettingsOpener() { SettingsOpener::setShared(this); }
    ~FakeSettingsOpener() override { SettingsOpener::setShared(nullptr); }
    FakeSettingsOpener(const FakeSettingsOpener &) = delete;
    FakeSettingsOpener &operator=(const FakeSettingsOpener &) = delete;

    void open(Panel panel) override { opened.push_back(panel); }
    std::vector<Panel> opened;
};

} // namespace wendle::test
