#pragma once

#include "core/SettingsOpener.h"

#include <algorithm>
#include <vector>

namespace wendle::test {

// Records the panels asked for instead of opening anything; every panel can be opened but those
// the test names in absent.
class FakeSettingsOpener final : public SettingsOpener {
public:
    FakeSettingsOpener() = default;
    FakeSettingsOpener(const FakeSettingsOpener &) = delete;
    FakeSettingsOpener &operator=(const FakeSettingsOpener &) = delete;

    void open(Panel panel) override { opened.push_back(panel); }
    bool canOpen(Panel panel) const override
    {
        return std::find(absent.begin(), absent.end(), panel) == absent.end();
    }
    std::vector<Panel> opened;
    std::vector<Panel> absent;

private:
    Shared<SettingsOpener>::Override override_{*this};
};

} // namespace wendle::test
