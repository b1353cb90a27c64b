#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace wendle::test {

// Our own connection to the test X server (or to the named display), to see windows as the
// server and the window manager see them rather than as Qt believes they are.
class XServer {
public:
    explicit XServer(const QString &name = {})
        : display_(XOpenDisplay(name.isEmpty() ? nullptr : name.toLatin1().constData()))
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

    // Asks the window to close, as a window manager's close button does.
    void requestClose(Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    // The window's property of that name as it is stored: its type, and its items of 8, 16 or 32
    // bits (32-bit items come as longs, as Xlib hands them over). No type (None) when the
    // window has no such property.
    struct Property {
        Atom type = 0;
        int format = 0;
        QByteArray bytes;
        std::vector<long> longs;
    };
    Property property(Window window, const char *name) const
    {
        Property property;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 4096, False,
                               AnyPropertyType, &property.type, &property.format, &items, &after, &data)
                == Success
            && data) {
            if (property.format == 32) {
                const auto *values = reinterpret_cast<const long *>(data);
                property.longs.assign(values, values + items);
            } else {
                property.bytes = QByteArray(reinterpret_cast<const char *>(data),
                                            int(items * unsigned(property.format / 8)));
            }
        }
        if (data)
            XFree(data);
        return property;
    }
    // The names of the atoms a property lists (a window's types, its states).
    QStringList atomNames(Window window, const char *name) const
    {
        QStringList names;
        for (const long atom : property(window, name).longs) {
            char *text = XGetAtomName(display_, Atom(atom));
            names << QString::fromLatin1(text);
            XFree(text);
        }
        return names;
    }

    struct Found {
        Window window;
        bool topLevel;
        bool viewable;
        QSize size;
    };

    // Every window that the process pid made, anywhere in the tree.
    QList<Found> windowsOf(qint64 pid) const
    {
        QList<Found> found;
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        std::function<void(Window, int)> walk = [&](Window parent, int depth) {
            Window rootReturn = 0;
            Window parentReturn = 0;
            Window *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count))
                return;
            for (unsigned i = 0; i < count; ++i) {
                if (windowPid(children[i], pidAtom) == pid) {
                    XWindowAttributes attributes{};
                    XGetWindowAttributes(display_, children[i], &attributes);
                    found.push_back({children[i], depth == 0, attributes.map_state == IsViewable,
                                     QSize(attributes.width, attributes.height)});
                }
                walk(children[i], depth + 1);
            }
            if (children)
                XFree(children);
        };
        walk(root(), 0);
        return found;
    }

private:
    qint64 windowPid(Window window, Atom pidAtom) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        qint64 pid = -1;
        if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data)
                == Success
            && data && items == 1 && format == 32)
            pid = qint64(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return pid;
    }

    Display *display_;
};

} // namespace wendle::test
