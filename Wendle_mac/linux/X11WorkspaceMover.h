#pragma once

#include "core/WorkspaceMover.h"

#include <cstdint>

struct xcb_connection_t;

namespace wendle {

// Workspaces as the window manager announces them on X11 (the extended window manager hints):
// the root window's current desktop, and each window's desktop, which a client asks the manager
// to change by a message to the root window. Over Qt's own xcb connection; without one (another
// platform plugin) it moves nothing.
class X11WorkspaceMover final : public WorkspaceMover {
public:
    X11WorkspaceMover();

    void moveToCurrentWorkspace(QWindow *window) override;

private:
    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t currentDesktop_ = 0;
    std::uint32_t windowDesktop_ = 0;
};

} // namespace wendle
