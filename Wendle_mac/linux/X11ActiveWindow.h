#pragma once

#include "core/ActiveWindow.h"

#include <cstdint>

struct xcb_connection_t;

namespace wendle {

// The active window as the window manager announces it in the root window's
// _NET_ACTIVE_WINDOW, measured on the X server. Without an X11 connection (another platform
// plugin) or a window manager that says, there is none.
class X11ActiveWindow final : public ActiveWindow {
public:
    X11ActiveWindow();

    std::optional<QRect> frame() override;

private:
    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t atom_ = 0;
};

} // namespace wendle
