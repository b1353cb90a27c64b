// The program's windows as the window manager reads them on X11: whether their title bar is
// to be drawn dark or light, and what the About window is to it.

#include "HomeFixture.h"

#include "linux/X11TitleBarTheme.h"
#include "status/AboutDialog.h"
#include "support/DesktopPalettes.h"
#include "windows/HomeWindowController.h"

#include <QApplication>

// Xlib's macros (None, Bool...) clash with Qt's names: its headers come last.
#include "support/XServer.h"

using namespace Qt::StringLiterals;

namespace wendle::test {
namespace {

class WindowHintsX11Test : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        ASSERT_TRUE(x.isOpen());
    }

    // What the window tells the window manager of its look; empty when it tells nothing.
    QByteArray variant(const QWidget &window)
    {
        x.sync();
        const XServer::Property property = x.property(XServer::id(window), "_GTK_THEME_VARIANT");
        EXPECT_TRUE(property.type == Atom(None)
                    || property.type == XInternAtom(x.display(), "UTF8_STRING", False));
        return property.bytes;
    }

    XServer x;
    ScopedDesktopPalette lightDesktop{lightDesktopPalette()};
    X11TitleBarTheme titleBars;
};

// The home window is dark whatever the desktop's theme; a window in the desktop's colours (the
// preferences, the About window) follows the theme while it is open.
TEST_F(WindowHintsX11Test, EachFramedWindowSaysItsLookAndFollowsTheTheme)
{
    HomeWindowController home;
    home.show();
    AboutDialog about;
    about.show();
    ASSERT_TRUE(spinUntil([&] { return x.isViewable(XServer::id(about)); }));
    EXPECT_EQ(variant(*home.window()), "dark");
    EXPECT_EQ(variant(about), "light");

    {
        ScopedDesktopPalette darkDesktop(darkDesktopPalette());
        QCoreApplication::processEvents();
        EXPECT_EQ(variant(*home.window()), "dark");
        EXPECT_EQ(variant(about), "dark") << "the theme turned dark while the window was open";
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(variant(about), "light") << "and light again";
}

TEST_F(WindowHintsX11Test, FramelessWindowsAndMenusSayNothing)
{
    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    frameless.resize(80, 40);
    frameless.show();
    QWidget popup(nullptr, Qt::Popup);
    popup.resize(80, 40);
    popup.show();
    ASSERT_TRUE(
        spinUntil([&] { return x.isViewable(XServer::id(frameless)) && x.isViewable(XServer::id(popup)); }));
    EXPECT_EQ(variant(frameless), QByteArray());
    EXPECT_EQ(variant(popup), QByteArray());
}

// A dialog that Qt would mark transient for its never mapped client leader, which mutter
// refuses with a warning each time the window opens.
TEST_F(WindowHintsX11Test, TheAboutWindowIsADialogTransientForNone)
{
    AboutDialog about;
    about.show();
    ASSERT_TRUE(spinUntil([&] { return x.isViewable(XServer::id(about)); }));
    EXPECT_EQ(x.property(XServer::id(about), "WM_TRANSIENT_FOR").type, Atom(None));
    const QStringList types = x.atomNames(XServer::id(about), "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.first(), u"_NET_WM_WINDOW_TYPE_DIALOG"_s) << qPrintable(types.join(u' '));
}

} // namespace
} // namespace wendle::test
