// Dictations on a Wayland session (tools/wayland-session.sh: mutter, sway or kwin, with
// XWayland), as a user of a Wayland desktop meets them: the fed fn key, synthetic speech through
// the sound server, the speech service on 127.0.0.1, and another program whose window runs
// natively on the compositor or through XWayland. Whatever the focused program is, the
// transcript ends where it can reach it, the delivery says what really happened, and the pill
// shows at the top centre without ever taking the focus.

#include "WaylandDictationFixture.h"
#include "core/Logging.h"
#include "support/BrowserTarget.h"
#include "support/LogCapture.h"

#include <QStandardPaths>

#include <optional>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// XTest reaches the X client: the text is pasted, and what the user had copied comes back for
// native and X programs alike. On GNOME no remote-desktop session is opened for it, at any time.
TEST_F(WaylandDictation, IntoAnXWaylandFieldIsPastedAndTheClipboardRestored)
{
    ASSERT_NO_FATAL_FAILURE(start("xcb", "field"));
    ASSERT_TRUE(target->copy({{u"text/plain"_s, kEarlier.toUtf8()}}));
    ASSERT_NO_FATAL_FAILURE(dictate([&] { EXPECT_EQ(remoteDesktopSessions(), sessionsBefore); }));
    EXPECT_EQ(remoteDesktopSessions(), sessionsBefore);
    EXPECT_TRUE(target->waitForText("field", kText, 10s)) << qPrintable(target->focusedText());
    EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::pasted());
    EXPECT_TRUE(pillShows(PillDisplayState::delivered()));
    expectFocusKept();
    EXPECT_TRUE(spinUntil([] { return xClipboard() == kEarlier; }, 15s)) << qPrintable(xClipboard());
    EXPECT_EQ(nativeClipboard().toStdString(), kEarlier.toStdString());
}

// The compositor's stand-in reaches native programs: a Qt field, a GTK field, and a terminal
// (Ctrl+Shift+V), one after the other in one session; each gets the text whole and the user's
// earlier copy back. On GNOME a remote-desktop session runs only while a paste needs it (GNOME
// Shell shows its "screen is being shared" indicator for each one): none while the program
// waits, one from the release (the speech service's round trip) until the earlier copy is back.
TEST_F(WaylandDictation, IntoNativeQtGtkAndTerminalFieldsIsPastedAndTheClipboardRestored)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    expectNoSessionOfOurs();
    ASSERT_NO_FATAL_FAILURE(dictate([&] {
        if (onMutter()) {
            EXPECT_TRUE(spinUntil([&] { return remoteDesktopSessions() == sessionsBefore + 1; }))
                << "no session while the speech service works";
        }
    }));
    expectPastedAndRestored();
    expectNoSessionOfOurs();

    ASSERT_NO_FATAL_FAILURE(focus(std::make_unique<PasteTarget>(QByteArray("wayland")), "terminal"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored("terminal");

    ASSERT_NO_FATAL_FAILURE(focus(nativeGtkProgram(), "field"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored();
    expectNoSessionOfOurs();
}

// With a non-Latin layout active (input sources Russian and English, Russian first, as the
// desktop's settings set them), the paste keys are Ctrl+V as a hardware keyboard's are: native
// GTK and Qt fields and an XWayland field get the text. (mutter alone has no layouts of its own.)
TEST_F(WaylandDictation, WithARussianLayoutActiveNativeAndXWaylandFieldsArePasted)
{
    ASSERT_EQ(QProcess::execute(qEnvironmentVariable("WENDLE_WAYLAND_SET_LAYOUTS"), {u"ru,us"_s}), 0);
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored();

    ASSERT_NO_FATAL_FAILURE(focus(nativeGtkProgram(), "field"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored();

    ASSERT_NO_FATAL_FAILURE(focus(std::make_unique<PasteTarget>(QByteArray("xcb")), "field"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored();
}

// Chromium's engine (Chrome's, Edge's, every Electron program's) running natively on the
// compositor: its field gets the text, and the user's earlier copy comes back, though the
// browser showed no field on the accessibility bus before the dictation. One session's build
// shows it (WENDLE_BROWSER_CASES): the browser's start is slow.
#if WENDLE_BROWSER_CASES
TEST_F(WaylandDictation, IntoANativeChromiumFieldIsPastedAndTheClipboardRestored)
{
    ASSERT_TRUE(BrowserTarget::isInstalled(BrowserTarget::Browser::chromium));
    BrowserTarget browser(BrowserTarget::Browser::chromium, {u"--ozone-platform=wayland"_s});
    ASSERT_TRUE(browser.isReady()) << "the browser did not show the page:\n"
                                   << browser.output().toStdString();
    ASSERT_TRUE(browser.focus("area")) << "the compositor never focused the browser";
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(browser.waitForText("area", kText)) << browser.text("area").toStdString();
    EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::pasted());
    EXPECT_TRUE(pillShows(PillDisplayState::delivered()));
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_TRUE(spinUntil([] { return nativeClipboard() == kEarlier; }, 5s))
        << nativeClipboard().toStdString();
}
#endif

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

// GNOME Shell as its users meet it: the screen locks (the Shell inhibits remote access: mutter
// ends every session and refuses new ones until the unlock), and the "screen is being shared"
// indicator's stop button ends every session.
class GnomeShellDictation : public WaylandDictation {};

// While locked, a dictation leaves the text on the clipboard, "Copied", for native and X
// programs; after the unlock, the first dictation pastes and the earlier copy comes back.
TEST_F(GnomeShellDictation, WhileLockedTheTextIsLeftOnTheClipboardAndAfterTheUnlockPasted)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    askShell(u"InhibitRemoteAccess"_s);
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::clipboardOnly(Reason::pasteFailed));
    EXPECT_TRUE(pillShows(PillDisplayState::copied()));
    EXPECT_EQ(target->focusedText().toStdString(), "") << "a paste reached the field";
    EXPECT_TRUE(readsFromClipboard(*target, kText)) << "the focused program cannot paste the text";
    EXPECT_EQ(nativeClipboard().toStdString(), kText.toStdString());
    EXPECT_EQ(remoteAccessHandles(), 0);

    askShell(u"UninhibitRemoteAccess"_s);
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored();
    expectNoSessionOfOurs();
}

// A password manager marks the password it copies (x-kde-passwordManagerHint: secret) so that
// clipboard histories keep no copy: the mark comes back with the password after a dictation,
// as native programs read the clipboard.
TEST_F(GnomeShellDictation, APasswordManagersHintComesBackWithThePassword)
{
    const ClipboardFormats password{{u"text/plain"_s, "correct horse battery"},
                                    {u"x-kde-passwordManagerHint"_s, "secret"}};
    PasteTarget manager("xcb");
    ASSERT_TRUE(manager.isReady());
    ASSERT_TRUE(manager.copy(password));
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ClipboardFormats before;
    ASSERT_TRUE(spinUntil([&] {
        before = target->clipboard();
        return before.contains(password.last());
    })) << described(before)
        << " / X: " << described(manager.clipboard());
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(target->waitForText("field", kText, 10s)) << qPrintable(target->focusedText());
    ClipboardFormats after;
    EXPECT_TRUE(spinUntil([&] {
        after = target->clipboard();
        return after.contains(password.first()) && after.contains(password.last());
    })) << described(after);
}

// The stop button pressed while the speech service works (the paste's session open), and again
// once the text is in the field, while the earlier copy waits to come back: the paste lands in a
// new session or the text is left on the clipboard with "Copied", the clipboard is never left
// empty, and the next dictation pastes.
TEST_F(GnomeShellDictation, TheIndicatorsStopNeverLeavesAnEmptyClipboard)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    ASSERT_NO_FATAL_FAILURE(dictate([&] {
        ASSERT_TRUE(spinUntil([] { return remoteAccessHandles() == 1; }))
            << "no session while the speech service works";
        EXPECT_TRUE(askShell(u"SharingIndicatorVisible"_s).toBool());
        askShell(u"StopScreenSharing"_s);
        EXPECT_TRUE(spinUntil([] { return remoteAccessHandles() == 0; }));
    }));
    if (DictationManager::shared().lastDeliveryMode() == Mode::pasted()) {
        expectPastedAndRestored();
    } else {
        EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::clipboardOnly(Reason::pasteFailed));
        EXPECT_TRUE(pillShows(PillDisplayState::copied()));
        EXPECT_EQ(nativeClipboard().toStdString(), kText.toStdString());
    }

    ASSERT_NO_FATAL_FAILURE(focus(nativeGtkProgram(), "field"));
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(target->waitForText("field", kText, 10s)) << qPrintable(target->focusedText());
    askShell(u"StopScreenSharing"_s);
    // The earlier copy comes back, or where the stop came first, the text stays.
    QString left;
    EXPECT_TRUE(spinUntil([&] {
        left = nativeClipboard();
        return left == kEarlier || left == kText;
    })) << qPrintable(left);
    expectNoSessionOfOurs();

    ASSERT_NO_FATAL_FAILURE(focus(nativeGtkProgram(), "field"));
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored();
}

} // namespace
