/*
 * Reads window manager properties through a private Xlib connection that is opened at
 * construction. It also asks the window manager for activation or a desktop change by sending
 * client messages to the root window. When the display did not open, each call returns an empty
 * list, 0 or -1, or does nothing.
 */
#include "WindowManagerView.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>

namespace wendle::test {

WindowManagerView::WindowManagerView()
    : display_(XOpenDisplay(nullptr))
{}

WindowManagerView::~WindowManagerView()
{
    if (display_)
        XCloseDisplay(display_);
}

bool WindowManagerView::isRunning()
{
    // The window manager sets this property on the root window while it runs, so an empty read
    // means none is running or the display is closed.
    return !windows("_NET_SUPPORTING_WM_CHECK").empty();
}

WId WindowManagerView::active()
{
    const auto list = windows("_NET_ACTIVE_WINDOW");
    return list.empty() ? 0 : list.front();
}

std::vector<WId> WindowManagerView::stacking()
{
    return windows("_NET_CLIENT_LIST_STACKING");
}

bool WindowManagerView::isAbove(WId upper, WId lower)
{
    const auto order = stacking();
    const auto up = std::find(order.begin(), order.end(), upper);
    const auto low = std::find(order.begin(), order.end(), lower);
    // stacking() lists windows bottom to top, so a later position means higher. If either window
    // is missing, the result is false.
    return up != order.end() && low != order.end() && up > low;
}

void WindowManagerView::activateAsUser(WId window)
{
    // Source indication 2: a pager or taskbar, acting for the user.
    ask(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, long(active())});
}

long WindowManagerView::currentDesktop()
{
    return display_ ? cardinal(DefaultRootWindow(display_), "_NET_CURRENT_DESKTOP") : -1;
}

long WindowManagerView::desktopOf(WId window)
{
    return cardinal(window, "_NET_WM_DESKTOP");
}

void WindowManagerView::switchToDesktop(long desktop)
{
    // The data is the desktop index and a timestamp.
    if (display_)
        ask(DefaultRootWindow(display_), "_NET_CURRENT_DESKTOP", {desktop, CurrentTime, 0});
}

// A request to the window manager: a message about window, sent to the root window.
void WindowManagerView::ask(unsigned long window, const char *message, std::array<long, 3> data)
{
    if (!display_)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    // Copies the three values into the first data slots; the remaining slots stay zero from the
    // value-initialised event.
    for (size_t i = 0; i < data.size(); ++i)
        event.xclient.data.l[i] = data[i];
    // A window manager redirecting the root's substructure receives the message there; the event's
    // window field names the window it concerns.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
}

long WindowManagerView::cardinal(unsigned long window, const char *property)
{
    if (!display_)
        return -1;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    long value = -1;
    // Asks for one CARDINAL item. A missing property, a different type or a count other than 1
    // leaves the result at -1.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data)
            == Success
        && data) {
        if (count == 1)
            value = long(*reinterpret_cast<const unsigned long *>(data) & 0xFFFFFFFFUL);
        XFree(data);
    }
    return value;
}

std::vector<WId> WindowManagerView::windows(const char *property)
{
    std::vector<WId> result;
    if (!display_)
        return result;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const Atom name = XInternAtom(display_, property, False);
    // Reads at most 1024 WINDOW items from the root window, so a longer list is cut there.
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), name, 0, 1024, False, XA_WINDOW, &type,
                           &format, &count, &after, &data)
            == Success
        && data) {
        const auto *ids = reinterpret_cast<const unsigned long *>(data);
        result.assign(ids, ids + count);
        XFree(data);
    }
    return result;
}

} // namespace wendle::test
