#pragma once

#include <QRect>
#include <QWidget>

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace wendle::test {

// Our own connection to the test X server, to see windows as the server and the window
// manager see them rather than as Qt believes they are.
class XServer {
public:
    XServer()
        : display_(XOpenDisplay(nullptr))
    {}
    ~XServer()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool isOpen() const { return display_ != nullptr; }
    Display *display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

    static Window id(const QWidget &widget) { return Window(widget.winId()); }

    bool isViewable(Window window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
    }

    bool isOverrideRedirect(Window window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) && attributes.override_redirect;
    }

    // Where the window is on the screen, in pixels.
    QRect geometry(Window window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes))
            return {};
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
        return QRect(x, y, attributes.width, attributes.height);
    }

    // The child of the root that holds the window: its frame when a window manager manages it.
    Window topLevel(Window window) const
    {
        for (;;) {
            Window rootReturn = 0;
            Window parent = 0;
            Window *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == rootReturn || parent == 0)
                return window;
            window = parent;
        }
    }

    // The root's children, bottom to top.
    std::vector<Window> stacking() const
    {
        Window rootReturn = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        std::vector<Window> order;
        if (XQueryTree(display_, root(), &rootReturn, &parent, &children, &count)) {
            order.assign(children, children + count);
            XFree(children);
        }
        return order;
    }

    // Whether a's top-level lies above b's.
    bool isAbove(Window a, Window b) const
    {
        const std::vector<Window> order = stacking();
        const auto position = [&](Window w) {
            return std::find(order.begin(), order.end(), topLevel(w)) - order.begin();
        };
        return position(a) > position(b);
    }

    // The top-level that holds the keyboard focus.
    Window focusedTopLevel() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus > PointerRoot ? topLevel(focus) : focus;
    }

    bool sync() const { return XSync(display_, False); }

private:
    Display *display_;
};

} // namespace wendle::test
