#pragma once

#include <QRect>

#include <optional>

namespace wendle {

// Where the window that has the keyboard focus stands on the desktop, whichever program it
// belongs to: the screen the user works on is the one that holds it. Main thread only.
class ActiveWindow {
public:
    virtual ~ActiveWindow() = default;

    // The active window's rectangle in Qt's global coordinates; nothing when no window is
    // active or the desktop does not say.
    virtual std::optional<QRect> frame() = 0;

    // Shared<ActiveWindow>: whatever the composition root or a test's override installs.
    static ActiveWindow &shared();
};

} // namespace wendle
