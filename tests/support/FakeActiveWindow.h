#pragma once

#include "core/ActiveWindow.h"
#include "core/Shared.h"

namespace wendle::test {

// The active window where the test puts it, installed as the shared one while it lives.
class FakeActiveWindow final : public ActiveWindow {
public:
    std::optional<QRect> frame() override { return activeFrame; }

    std::optional<QRect> activeFrame;

private:
    Shared<ActiveWindow>::Override override_{*this};
};

} // namespace wendle::test
