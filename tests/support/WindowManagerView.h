#pragma once

#include <QtGui/qwindowdefs.h>

#include <array>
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

    // The workspace the user is on, and the one a window is on (-1 when unknown; a window on
    // every workspace reads 0xFFFFFFFF).
    long currentDesktop();
    long desktopOf(WId window);
    // Asks the window manager to go to a workspace, as a pager does when the user picks one.
    void switchToDesktop(long desktop);

private:
    std::vector<WId> windows(const char *property);
    long cardinal(unsigned long window, const char *property);
    void ask(unsigned long window, const char *message, std::array<long, 3> data);

    _XDisplay *display_;
};

} // namespace wendle::test
