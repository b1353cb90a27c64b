// Dictations on a Wayland session (tools/wayland-session.sh: mutter, sway or kwin, with
// XWayland), as a user of a Wayland desktop meets them: the fed fn key, synthetic speech through
// the sound server, the speech service on 127.0.0.1, and another program whose window runs
// natively on the compositor or through XWayland. Whatever the focused program is, the
// transcript ends where it can reach it, the delivery says what really happened, and the pill
// shows at the top centre without ever taking the focus.

#include "WaylandDictationFixture.h"
#include "core/Logging.h"
#include "support/LogCapture.h"

#include <QStandardPaths>

#include <optional>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// XTest reaches the X client: the text is pasted, and what the user had copied comes back for
// native and X programs alike.
TEST_F(WaylandDictation, IntoAnXWaylandFieldIsPastedAndTheClipboardRestored)
{
    ASSERT_NO_FATAL_FAILURE(start("xcb", "field"));
    ASSERT_TRUE(target->copy({{u"text/plain"_s, kEarlier.toUtf8()}}));
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(target->waitForText("field", kText, 10s)) << qPrintable(target->focusedText());
    EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::pasted());
    EXPECT_TRUE(pillShows(PillDisplayState::delivered()));
    expectFocusKept();
    EXPECT_TRUE(spinUntil([] { return xClipboard() == kEarlier; }, 15s)) << qPrintable(xClipboard());
    EXPECT_EQ(nativeClipboard().toStdString(), kEarlier.toStdString());
}

// The compositor's stand-in reaches native programs: a Qt field, a GTK field, and a terminal
// (Ctrl+Shift+V), one after the other in one session; each gets the text whole and the user's
// earlier copy back.
TEST_F(WaylandDictation, IntoNativeQtGtkAndTerminalFieldsIsPastedAndTheClipboardRestored)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored("field", true);

    ASSERT_NO_FATAL_FAILURE(focus(std::make_unique<PasteTarget>(QByteArray("wayland")), "terminal"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored("terminal");

    ASSERT_NO_FATAL_FAILURE(focus(nativeGtkProgram(), "field"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored();
}

// The other program goes away after the release, before the answer comes: nothing to paste
// into, and the text is left on the clipboard.
TEST_F(WaylandDictation, WhenTheTargetClosesBeforeThePasteTheTextIsLeftOnTheClipboard)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ASSERT_NO_FATAL_FAILURE(dictate([&] { target.reset(); }));
    const std::optional<Mode> mode = DictationManager::shared().lastDeliveryMode();
    ASSERT_TRUE(mode && mode->clipboardReason()) << "reported as pasted";
    EXPECT_TRUE(pillShows(PillDisplayState::copied()));
    expectLeftForOthers();
}

// With the stand-ins switched off, as on a compositor that offers none, a native field cannot
// be reached: nothing is posted, the delivery says so, and the text stays on the clipboard,
// whole for native Qt and GTK programs alike (on GNOME the X clipboard as mutter passes it on). On
// KDE the stand-in a user meets missing is KWin's refusal of a program no desktop entry allows:
// the log says once which entry would.
TEST_F(WaylandDictation, WithoutAStandInANativeFieldIsLeftOnTheClipboardAsPasteFailed)
{
    LogCapture log(lcPlatform());
    std::optional<ScopedEnvironment> off;
    if (onKWin())
        allowFakeInput = false;
    else
        off.emplace("WENDLE_NATIVE_WAYLAND_PASTE", "off");
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    for (int dictation = 0; dictation < (onKWin() ? 2 : 1); ++dictation) {
        ASSERT_NO_FATAL_FAILURE(dictate());
        EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::clipboardOnly(Reason::pasteFailed));
        EXPECT_TRUE(pillShows(PillDisplayState::copied())) << "the pill says the text was delivered";
        EXPECT_EQ(target->focusedText().toStdString(), "") << "no paste reached the field";
    }
    if (onKWin()) {
        const QStringList said =
            log.startingWith(u"key poster: native Wayland programs get the text on the clipboard only"_s);
        ASSERT_EQ(said.size(), 1) << qPrintable(log.lines().join(u'\n'));
        EXPECT_TRUE(
            said[0].contains(u"Exec="_s + QCoreApplication::applicationFilePath())
            && said[0].contains(u"X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"_s)
            && said[0].contains(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)))
            << qPrintable(said[0]);
    }
    expectFocusKept();
    expectLeftOnTheClipboard();
    ASSERT_NO_FATAL_FAILURE(focus(nativeGtkProgram(), "field"));
    EXPECT_TRUE(readsFromClipboard(*target, kText))
        << "a native GTK program cannot paste the text; it reads \"" << target->clipboardText().toStdString()
        << '"';
}

// No text field has the focus: the text is left on the clipboard for the native program.
TEST_F(WaylandDictation, WithANativeButtonFocusedIsLeftOnTheClipboard)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "button"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    const std::optional<Mode> mode = DictationManager::shared().lastDeliveryMode();
    ASSERT_TRUE(mode && mode->clipboardReason()) << "reported as pasted";
    EXPECT_EQ(*mode->clipboardReason(), Reason::focusNotTextCapable);
    EXPECT_TRUE(pillShows(PillDisplayState::copied()));
    expectFocusKept();
    expectLeftOnTheClipboard();
}

} // namespace
