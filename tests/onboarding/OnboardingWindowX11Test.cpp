#include "OnboardingFixture.h"

#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace wendle {
namespace {

// The window manager's view of the display: which client is active and the stacking order.
class WindowManagerView {
public:
    WindowManagerView() : display_(XOpenDisplay(nullptr)) {}
    ~WindowManagerView()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    WindowManagerView(const WindowManagerView &) = delete;
    WindowManagerView &operator=(const WindowManagerView &) = delete;

    bool isRunning() { return !windows("_NET_SUPPORTING_WM_CHECK").empty(); }
    Window active()
    {
        const auto list = windows("_NET_ACTIVE_WINDOW");
        return list.empty() ? 0 : list.front();
    }
    // Bottom to top.
    std::vector<Window> stacking() { return windows("_NET_CLIENT_LIST_STACKING"); }
    // Whether upper is stacked above lower (docks such as the test session's tray may stay
    // above both).
    bool isAbove(Window upper, Window lower)
    {
        const auto order = stacking();
        const auto up = std::find(order.begin(), order.end(), upper);
        const auto low = std::find(order.begin(), order.end(), lower);
        return up != order.end() && low != order.end() && up > low;
    }

private:
    std::vector<Window> windows(const char *name)
    {
        std::vector<Window> result;
        if (!display_)
            return result;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const Atom property = XInternAtom(display_, name, False);
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 1024, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success && data) {
            const auto *ids = reinterpret_cast<const unsigned long *>(data);
            result.assign(ids, ids + count);
            XFree(data);
        }
        return result;
    }
    Display *display_;
};

class OnboardingWindowX11Test : public test::OnboardingFixture {};

TEST_F(OnboardingWindowX11Test, OpensCentredActiveAndInFrontAndComesBackToTheFront)
{
    WindowManagerView wm;
    ASSERT_TRUE(wm.isRunning()) << "the test session runs a window manager";

    QWidget other;
    other.setWindowTitle(u"Another window"_s);
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return wm.active() == other.winId(); }));

    OnboardingWindowController controller;
    controller.show();
    OnboardingView *window = controller.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::spinUntil([&] { return wm.active() == window->winId() && window->isActiveWindow(); }));
    EXPECT_TRUE(wm.isAbove(window->winId(), other.winId()));
    EXPECT_EQ(window->geometry().size(), QSize(520, 640));
    const QRect screen = window->screen()->availableGeometry();
    // Centred on the screen; the manager's title bar may move the content down by its height.
    EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - screen.center().y()), 40);

    other.raise();
    other.activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return wm.active() == other.winId() && wm.isAbove(other.winId(), window->winId()); }));
    controller.show();
    EXPECT_EQ(controller.window(), window) << "the same window, not a second one";
    ASSERT_TRUE(test::spinUntil([&] { return wm.active() == window->winId(); }));
    EXPECT_TRUE(test::spinUntil([&] { return wm.isAbove(window->winId(), other.winId()); }));
}

} // namespace
} // namespace wendle
