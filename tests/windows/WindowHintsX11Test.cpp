// The program's windows as the window manager reads them on X11.

#include "HomeFixture.h"

#include "status/AboutDialog.h"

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

    XServer x;
};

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
