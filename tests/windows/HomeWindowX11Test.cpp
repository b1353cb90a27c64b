/*
 * Runs the home window controller against the test's X server, with the X11 clipboard in place of
 * the shared pasteboard. It checks that a show builds one window lazily and brings it forward,
 * that closing forgets and deletes it, and that its frame stays fixed whatever it shows. It also
 * checks that copying reaches another program. Window-manager effects such as activation, deletion
 * or centring are waited for by spinning the event loop until they are seen. The controller builds
 * its own view from HomeFixture's fake engine and store.
 */
#include "HomeFixture.h"

#include "WindowsTestSupport.h"
#include "core/Error.h"
#include "linux/X11Pasteboard.h"
#include "windows/HomeWindowController.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle::test {
namespace {

class HomeWindowX11Test : public HomeFixture {
protected:
    // Counts visible top-level widgets named homeWindow, so a test can see that showing again or
    // after a close never leaves two.
    static int homeWindows()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"homeWindow"_s && widget->isVisible())
                ++count;
        return count;
    }

    // What another program reads from the CLIPBOARD selection of the test's X server.
    static QString clipboardSeenByAnotherProgram()
    {
        // xclip prints the CLIPBOARD selection on its standard output, which is read once it has
        // exited; the 10 s limit ends the wait if it never does.
        QProcess xclip;
        xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-o"_s});
        // Our event loop must run meanwhile: it serves the selection that xclip asks for.
        EXPECT_TRUE(spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10s));
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    // The X server's clipboard, as the program copies to it.
    X11Pasteboard clipboard;
    // Declared after clipboard, so it is built after it and destroyed before it.
    Shared<Pasteboard>::Override useClipboard{clipboard};
};

TEST_F(HomeWindowX11Test, ShowBuildsOneWindowAndBringsItForward)
{
    HomeWindowController controller;
    // The controller builds its window only on the first show.
    EXPECT_EQ(controller.window(), nullptr) << "nothing is built before the first show";
    controller.show();
    QWidget *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(spinUntil([&] { return window->isActiveWindow(); }));
    EXPECT_EQ(window->windowTitle(), u"Wendle"_s);
    // The width must equal contentSize exactly, while the height may exceed it.
    EXPECT_EQ(window->width(), HomeWindowController::contentSize.width());
    EXPECT_GE(window->height(), HomeWindowController::contentSize.height());

    // Another window takes the focus; showing again brings the same window back.
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return other.isActiveWindow(); }));
    controller.show();
    // The same pointer shows the window was reused, not rebuilt.
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(spinUntil([&] { return window->isActiveWindow(); }));
    EXPECT_EQ(homeWindows(), 1);
}

TEST_F(HomeWindowX11Test, ShowingAgainFetchesTheWindowToTheCurrentWorkspace)
{
    HomeWindowController controller;
    controller.show();
    QWidget *window = controller.window();
    ASSERT_TRUE(spinUntil([&] { return window->isActiveWindow(); }));
    // controller.show is handed to the helper as the step that must fetch the window to the
    // current workspace, and the helper's report must be empty.
    EXPECT_EQ(fetchedToTheCurrentWorkspace(window, [&] { controller.show(); }), "");
}

TEST_F(HomeWindowX11Test, ClosingForgetsTheWindowAndCallbacksAreReadWhenCalled)
{
    HomeWindowController controller;
    controller.show();
    QWidget *window = controller.window();
    ASSERT_NE(window, nullptr);
    QPointer<QWidget> first = window;
    auto *preferences = window->findChild<QPushButton *>(u"preferencesButton"_s);
    QTest::mouseClick(preferences, Qt::LeftButton); // no callback set: nothing happens

    int opened = 0;
    // The callback is set after the window exists, and the click still reaches it, so the
    // controller reads it when the click comes.
    controller.onOpenPreferences = [&] { ++opened; };
    QTest::mouseClick(preferences, Qt::LeftButton);
    EXPECT_EQ(opened, 1) << "a callback set after the window was built";
    EXPECT_TRUE(window->isVisible()) << "the home window stays open";

    window->close();
    // After the close, the controller drops its pointer and the QPointer turns null, so the window
    // was deleted; the next show builds a fresh one.
    EXPECT_TRUE(spinUntil([&] { return controller.window() == nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return first.isNull(); }));
    controller.show();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(homeWindows(), 1);
}

// The window keeps its size and place from the empty state through a transcript card to an
// error with "Retry", and everything in it stays inside it.
TEST_F(HomeWindowX11Test, TheFrameStaysPutWhateverTheWindowShows)
{
    HomeWindowController controller;
    controller.show();
    QWidget *window = controller.window();
    ASSERT_TRUE(spinUntil([&] { return window->isActiveWindow(); }));
    // Centring is waited for, because the window manager may place the frame after the window is
    // shown.
    EXPECT_TRUE(spinUntil([&] { return isCentredOnScreen(window); }))
        << "frame " << describe(window->frameGeometry()) << " on "
        << describe(window->screen()->availableGeometry());
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(window->size(), HomeWindowController::contentSize);

    // A widget counts as inside only if it exists, is visible and its rectangle in window
    // coordinates lies within the window.
    const auto inside = [window](const char *name) {
        auto *widget = window->findChild<QWidget *>(QString::fromLatin1(name));
        return widget != nullptr && widget->isVisible()
            && window->rect().contains(QRect(widget->mapTo(window, QPoint()), widget->size()));
    };
    // Each stage drains pending events first, then the frame must still equal the one taken at the
    // start.
    const auto staysPut = [&](const char *situation) {
        drainEvents();
        EXPECT_EQ(window->frameGeometry(), frame) << situation;
        EXPECT_TRUE(inside("preferencesButton")) << situation;
    };
    staysPut("empty");
    ASSERT_TRUE(dictate(u"a first transcript, long enough to wrap onto a few lines of the card"_s));
    staysPut("card");
    EXPECT_TRUE(inside("transcriptBody"));
    EXPECT_TRUE(inside("copyButton"));
    cloud.failWith(GenericError(u"offline"_s));
    EXPECT_FALSE(dictate(u"lost"_s));
    staysPut("error with retry");
    EXPECT_TRUE(inside("retryButton"));
    EXPECT_TRUE(inside("transcriptBody"));
}

TEST_F(HomeWindowX11Test, CopyPutsTheExactTextOnTheClipboard)
{
    // Non-ASCII letters, markup characters, quotes and a newline must all come back exactly
    // through UTF-8.
    const QString text = u"Grüße aus <Köln> & \"mehr\"\nzweite Zeile"_s;
    recents->add(u"older one"_s, RecentTranscriptEngine::openAI, std::nullopt);
    recents->add(text, RecentTranscriptEngine::local, u"de"_s);
    HomeWindowController controller;
    controller.show();
    QWidget *window = controller.window();

    QTest::mouseClick(window->findChild<QPushButton *>(u"copyButton"_s), Qt::LeftButton);
    EXPECT_EQ(clipboardSeenByAnotherProgram(), text);

    QTest::mouseClick(window->findChild<QAbstractButton *>(u"recentsButton"_s), Qt::LeftButton);
    const QList<QPushButton *> rowButtons = window->findChildren<QPushButton *>(u"rowCopyButton"_s);
    ASSERT_EQ(rowButtons.size(), 2);
    // The rows list the newest first, so the second row's button copies the older transcript.
    QTest::mouseClick(rowButtons[1], Qt::LeftButton);
    EXPECT_EQ(clipboardSeenByAnotherProgram(), u"older one"_s);
}

} // namespace
} // namespace wendle::test
