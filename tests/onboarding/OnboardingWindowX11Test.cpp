#include "OnboardingFixture.h"

#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "support/WindowManagerView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace wendle {
namespace {

class OnboardingWindowX11Test : public test::OnboardingFixture {};

TEST_F(OnboardingWindowX11Test, OpensCentredActiveAndInFrontAndComesBackToTheFront)
{
    test::WindowManagerView wm;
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
    // Centred on the screen as the manager frames it, title bar included.
    EXPECT_TRUE(test::spinUntil([&] {
        const QPoint offset = window->frameGeometry().center() - screen.center();
        return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
    }));

    other.raise();
    other.activateWindow();
    ASSERT_TRUE(test::spinUntil(
        [&] { return wm.active() == other.winId() && wm.isAbove(other.winId(), window->winId()); }));
    controller.show();
    EXPECT_EQ(controller.window(), window) << "the same window, not a second one";
    ASSERT_TRUE(test::spinUntil([&] { return wm.active() == window->winId(); }));
    EXPECT_TRUE(test::spinUntil([&] { return wm.isAbove(window->winId(), other.winId()); }));
}

} // namespace
} // namespace wendle
