#include "WindowManagerView.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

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
    return up != order.end() && low != order.end() && up > low;
}

void WindowManagerView::activateAsUser(WId window)
{
    if (!display_)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source indication: a pager or taskbar, acting for the user
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = long(active());
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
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
