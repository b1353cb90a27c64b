/*
 * Each call opens its own display connection for its duration, fakes XTest events, and syncs so
 * the server has handled them before returning. If the connection fails to open, the call does
 * nothing.
 */
#include "XPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace wendle::test::XPointer {

namespace {

struct Connection {
    Display *display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

} // namespace

void click(QPoint at, int button)
{
    Connection x;
    if (!x.display)
        return;
    // Screen -1 means the current screen.
    XTestFakeMotionEvent(x.display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(x.display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(x.display, unsigned(button), False, CurrentTime);
    XSync(x.display, False);
}

void key(const char *keysym)
{
    Connection x;
    if (!x.display)
        return;
    const KeyCode code = XKeysymToKeycode(x.display, XStringToKeysym(keysym));
    XTestFakeKeyEvent(x.display, code, True, CurrentTime);
    XTestFakeKeyEvent(x.display, code, False, CurrentTime);
    XSync(x.display, False);
}

} // namespace wendle::test::XPointer
