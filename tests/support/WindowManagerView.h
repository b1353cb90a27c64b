#pragma once

#include <QtGui/qwindowdefs.h>

#include <vector>

struct _XDisplay;

namespace wendle::test {

// The window manager's view of the test X server: which client is active and the stacking
// order, read from the root window's properties, and the activation a user asks for by
// clicking a window in a taskbar. Xlib stays in the source file, away from the tests' names.
class WindowManagerView {
public:
    WindowManagerView();
    ~WindowManagerView();
    WindowManagerView(const WindowManagerView &) = delete;
    WindowManagerView &operator=(const WindowManagerView &) = delete;

    bool isRunning();
    // The active client's window, or 0.
    WId active();
    // Bottom to top.
    std::vector<WId> stacking();
    // Whether upper is stacked above lower (docks such as the test session's tray may stay
    // above both).
    bool isAbove(WId upper, WId lower);
    // Asks the window manager to activate the window on the user's behalf, as a taskbar does
    // when the user clicks the window's entry: the manager grants it whichever program had
    // the focus, where a program's own request may be refused.
    void activateAsUser(WId window);

private:
    std::vector<WId> windows(const char *property);

    _XDisplay *display_;
};

} // namespace wendle::test
