#pragma once

#include "core/SettingsOpener.h"

#include <vector>

namespace wendle::test {

// Records the panels asked for instead of opening anything.
class FakeSettingsOpener final : public SettingsOpener {
public:
    FakeSettingsOpener() = default;
    FakeSettingsOpener(const FakeSettingsOpener &) = delete;
    FakeSettingsOpener &operator=(const FakeSettingsOpener &) = delete;

    void open(Panel panel) override { opened.push_back(panel); }
    std::vector<Panel> opened;

private:
    Shared<SettingsOpener>::Override override_{*this};
};

} // namespace wendle::test
