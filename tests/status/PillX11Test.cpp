// The pill on the real X server, with the tests' window manager running: what only a desktop
// shows (focus, clicks, stacking, placement).

#include "status/PillContent.h"
#include "status/PillWindow.h"

#include "linux/X11ActiveWindow.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Xlib's macros (None, Bool...) clash with Qt's names: its headers come last.
#include "support/XServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle {
namespace {

using S = PillDisplayState;

// An ordinary application window with a text field, recording the clicks it receives.
class OrdinaryWindow : public QWidget {
public:
    OrdinaryWindow()
    {
        setWindowTitle(u"Ordinary window"_s);
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        layout->addWidget(field);
    }

    QLineEdit *field;
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses << event->globalPosition().toPoint(); }
};

class PillOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        ASSERT_TRUE(x.isOpen());
        area = QGuiApplication::primaryScreen()->availableGeometry();
    }

    // Shows the window and waits until it holds the keyboard focus, as the user's application
    // in front does.
    void bringToFront(QWidget &window)
    {
        window.show();
        window.raise();
        window.activateWindow();
        ASSERT_TRUE(test::spinUntil([&] {
            return window.isActiveWindow() && x.focusedTopLevel() == x.topLevel(test::XServer::id(window));
        })) << "the window manager did not focus the window";
    }

    // Shows a state and waits until the pill is on screen, placed and faded in.
    void showPill(const S &state)
    {
        pill.show(state);
        ASSERT_TRUE(test::spinUntil([&] {
            return pill.panel()->windowOpacity() == 1.0 && x.isViewable(pillId())
                && x.geometry(pillId()).size() == pill.panel()->size()
                && x.geometry(pillId()).topLeft() == pill.panel()->pos();
        }));
        x.sync();
        QCoreApplication::processEvents();
    }

    Window pillId() const { return test::XServer::id(*pill.panel()); }

    test::XServer x;
    QRect area;
    PillWindow pill;
};

TEST_F(PillOnX11, NeverTakesTheFocus)
{
    OrdinaryWindow front;
    front.setGeometry(area.x() + 40, area.y() + 200, 400, 120);
    bringToFront(front);
    front.field->setFocus();
    const Window focused = x.focusedTopLevel();

    showPill(S::recording(QDateTime::currentDateTimeUtc(), true));
    // A state change, and a hide and show again, map nothing new that could take it either.
    showPill(S::transcribing(QDateTime::currentDateTimeUtc()));
    pill.hide();
    ASSERT_TRUE(test::spinUntil([&] { return !x.isViewable(pillId()); }));
    showPill(S::copied());

    EXPECT_EQ(x.focusedTopLevel(), focused);
    EXPECT_TRUE(front.isActiveWindow());
    EXPECT_TRUE(front.field->hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), &front);
}

// A utility window that is transient for no window: Qt would mark a tool window transient for
// its never mapped client leader, which mutter refuses with a warning at each dictation.
TEST_F(PillOnX11, IsAUtilityWindowTransientForNone)
{
    showPill(S::recording(QDateTime::currentDateTimeUtc(), true));
    EXPECT_TRUE(x.isOverrideRedirect(pillId()));
    EXPECT_EQ(x.property(pillId(), "WM_TRANSIENT_FOR").type, Atom(None));
    const QStringList types = x.atomNames(pillId(), "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.first(), u"_NET_WM_WINDOW_TYPE_UTILITY"_s) << qPrintable(types.join(u' '));
    const test::XServer::Property hints = x.property(pillId(), "WM_HINTS");
    ASSERT_GE(hints.longs.size(), 2U);
    EXPECT_TRUE(hints.longs[0] & InputHint);
    EXPECT_EQ(hints.longs[1], False) << "the pill asks for no keyboard input";

    pill.hide();
    ASSERT_TRUE(test::spinUntil([&] { return !x.isViewable(pillId()); }));
    showPill(S::copied());
    EXPECT_EQ(x.property(pillId(), "WM_TRANSIENT_FOR").type, Atom(None)) << "shown again";
}

TEST_F(PillOnX11, ClickReachesTheWindowUnderneath)
{
    OrdinaryWindow under;
    under.setGeometry(area.x() + area.width() / 2 - 300, area.y(), 600, 200);
    bringToFront(under);
    showPill(S::error(u"Request timed out"_s, true));

    const QRect frame = x.geometry(pillId());
    ASSERT_TRUE(x.geometry(test::XServer::id(under)).contains(frame.center()));
    XTestFakeMotionEvent(x.display(), -1, frame.center().x(), frame.center().y(), CurrentTime);
    XTestFakeButtonEvent(x.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(x.display(), 1, False, CurrentTime);
    x.sync();
    ASSERT_TRUE(test::spinUntil([&] { return !under.presses.isEmpty(); })) << "the click stopped at the pill";
    EXPECT_EQ(under.presses.first(), frame.center());
}

TEST_F(PillOnX11, StaysAboveOrdinaryAndFullScreenWindows)
{
    showPill(S::recording(QDateTime::currentDateTimeUtc(), false));
    EXPECT_TRUE(x.isOverrideRedirect(pillId())) << "no window manager stacks it";

    OrdinaryWindow ordinary;
    ordinary.setGeometry(area.x() + area.width() / 2 - 200, area.y(), 400, 150);
    bringToFront(ordinary);
    EXPECT_TRUE(x.isAbove(pillId(), test::XServer::id(ordinary)));

    QWidget fullScreen;
    fullScreen.setWindowTitle(u"Full-screen window"_s);
    fullScreen.showFullScreen();
    bringToFront(fullScreen);
    ASSERT_TRUE(test::spinUntil([&] {
        return x.geometry(test::XServer::id(fullScreen)) == QGuiApplication::primaryScreen()->geometry();
    }));
    EXPECT_TRUE(x.isAbove(pillId(), test::XServer::id(fullScreen)));
    EXPECT_TRUE(x.isViewable(pillId()));
}

TEST_F(PillOnX11, CentredBelowTheTopAndNeverWiderThanTheScreen)
{
    showPill(S::delivered());
    QRect frame = x.geometry(pillId());
    EXPECT_EQ(frame.top(), area.top() + PillWindow::topGap);
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    EXPECT_EQ(frame.height(), 56);

    const QString message = QString(u"The service could not be reached because "_s).repeated(13).left(500);
    showPill(S::error(message, true));
    frame = x.geometry(pillId());
    const QRect capsule = pill.content()->capsuleRect().translated(frame.topLeft() + pill.content()->pos());
    EXPECT_GE(capsule.left(), area.left() + PillWindow::screenMargin);
    EXPECT_LE(capsule.right(), area.right() - PillWindow::screenMargin + 1);
    EXPECT_EQ(frame.top(), area.top() + PillWindow::topGap);
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
}

// What the pill asks to choose its screen: the window manager's active window, where the X
// server has it.
TEST_F(PillOnX11, TheActiveWindowIsTheOneTheWindowManagerFocused)
{
    OrdinaryWindow window;
    window.setGeometry(area.left() + 120, area.top() + 90, 420, 260);
    bringToFront(window);
    X11ActiveWindow active;
    EXPECT_TRUE(test::spinUntil([&] { return active.frame() == window.geometry(); }))
        << "the client area of the focused window";
}

} // namespace
} // namespace wendle
