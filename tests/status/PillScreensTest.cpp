// The pill on a desktop of two screens side by side (Qt's offscreen platform, configured with
// two; see the test's CMake entry): it goes where the user works.

#include "status/PillDisplayState.h"
#include "status/PillWindow.h"

#include "support/FakeActiveWindow.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle {
namespace {

// Looks a screen up by its platform name; returns nullptr when no screen has that name.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

TEST(PillOnTwoScreens, GoesOnTheScreenOfTheActiveWindowElseUnderThePointer)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test platform is set up with two screens";
    // Virtual time: advancing it by PillWindow::orderOutDelay at the end of each case lets the
    // hidden pill finish ordering out before the next show.
    test::FakeClock clock;
    test::FakeActiveWindow active;
    PillWindow pill;

    // onLeft lies on the left screen and onRight on the right one; each case puts the pointer on a
    // different screen from the active window, except where the active window is absent or off
    // every screen.
    const QRect onLeft(100, 100, 600, 400);
    const QRect onRight(1400, 200, 500, 300);
    struct Case {
        const char *name;
        std::optional<QRect> activeWindow;
        QPoint pointer;
        const char *screen;
    };
    const Case cases[] = {
        {"active window on the other screen than the pointer", onRight, QPoint(50, 50), "right"},
        {"active window on the primary screen", onLeft, QPoint(1500, 50), "left"},
        {"no active window: under the pointer", std::nullopt, QPoint(2000, 700), "right"},
        {"an active window off every screen: under the pointer", QRect(5000, 5000, 10, 10), QPoint(10, 10),
         "left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        active.activeFrame = c.activeWindow;
        QCursor::setPos(c.pointer);
        QSignalSpy presented(&pill, &PillWindow::presented);
        // A 200-character message makes the pill as wide as it can grow, so the containment check
        // below shows that it is cut to its screen.
        pill.show(PillDisplayState::error(QString(200, u'x'), true));
        ASSERT_TRUE(presented.wait(1000));

        const QRect area = screenNamed(QString::fromLatin1(c.screen))->availableGeometry();
        const QRect frame = pill.panel()->geometry();
        // The pill is expected 6 pixels below the top of the available area and centred
        // horizontally to within one pixel.
        EXPECT_EQ(frame.top(), area.top() + 6);
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
        EXPECT_TRUE(area.contains(frame)) << "a long message is cut to the screen it is on";
        pill.hide();
        clock.advance(PillWindow::orderOutDelay);
    }
}

} // namespace
} // namespace wendle
