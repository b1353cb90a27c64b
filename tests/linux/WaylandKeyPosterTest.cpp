// The paste shortcut on a Wayland session (tools/wayland-session.sh: mutter or sway, with
// XWayland; this program on XWayland as the real one is): into another program's field running
// natively on the compositor or through XWayland, with the text on the clipboard that program
// reads.

#include "core/Logging.h"
#include "engine/FocusPaster.h"
#include "linux/MutterRemoteDesktop.h"
#include "linux/MutterRemoteDesktopKeyPoster.h"
#include "linux/MutterRemoteDesktopPasteboard.h"
#include "linux/SessionKeyPoster.h"
#include "linux/VirtualKeyboardKeyPoster.h"
#include "linux/WaylandPasteboard.h"
#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyPoster.h"
#include "support/FakeFocusInspector.h"
#include "support/FakeKeyPoster.h"
#include "support/LogCapture.h"
#include "support/PasteTarget.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// What the session offers for native programs, and the clipboard they paste from, in the order
// the program picks: what the Wayland display offers (a virtual keyboard and data-control,
// wlroots), then mutter's remote desktop on the bus for both (GNOME).
struct StandIns {
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<KeyPoster> native;
};
StandIns sessionStandIns()
{
    auto pasteboard = WaylandPasteboard::connect();
    auto keyboard = VirtualKeyboardKeyPoster::connect();
    if (pasteboard && keyboard)
        return {std::move(pasteboard), std::move(keyboard)};
    if (auto mutter = MutterRemoteDesktop::connect())
        return {std::make_shared<MutterRemoteDesktopPasteboard>(mutter, std::make_unique<X11Pasteboard>()),
                std::make_shared<MutterRemoteDesktopKeyPoster>(mutter)};
    return {};
}

class WaylandKeyPoster : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")); }

    // Starts the other program on the platform given with its field focused, and gets its
    // pastes ready for the whole case (on GNOME the remote-desktop session, whose clipboard the
    // text goes through while it is held).
    void start(const QByteArray &platform)
    {
        target = std::make_unique<PasteTarget>(platform);
        ASSERT_TRUE(target->isReady());
        ASSERT_TRUE(target->focus("field"));
        if (native)
            ready = native->prepare(target->processId());
    }

    StandIns standIns = sessionStandIns();
    std::shared_ptr<Pasteboard> pasteboard = standIns.pasteboard;
    std::shared_ptr<KeyPoster> native = standIns.native;
    std::unique_ptr<PasteTarget> target;
    std::shared_ptr<void> ready;
};

// The stand-in the compositor offers pastes into a native field, the modifiers arriving as sent
// (a bare "v" otherwise), text outside ASCII whole; again on the same session.
TEST_F(WaylandKeyPoster, TheCompositorsStandInPastesIntoANativeField)
{
    ASSERT_TRUE(pasteboard && native) << "neither mutter's remote desktop nor a virtual keyboard";
    ASSERT_NO_FATAL_FAILURE(start("wayland"));
    QString expected;
    for (const QString &text : {u"Plain words. "_s, u"Grüße, naïve café – 42 €"_s}) {
        await(pasteboard->writeText(text));
        expected += text;
        ASSERT_TRUE(
            await(native->postPasteShortcut(KeyPoster::PasteShortcut::standard, target->processId())));
        EXPECT_TRUE(target->waitForText("field", expected, 10s)) << qPrintable(target->focusedText());
    }
}

// A native field whose own program copied the earlier contents (at a key press, as a user's
// Ctrl+C) gets the transcript, not its own selection, and gets its selection back afterwards;
// over several deliveries, each copy coming after the last restore.
TEST_F(WaylandKeyPoster, AFieldThatOwnsTheClipboardGetsTheTranscriptAndItsSelectionBack)
{
    ASSERT_TRUE(pasteboard && native);
    ASSERT_NO_FATAL_FAILURE(start("wayland"));
    auto inspector = std::make_shared<FakeFocusInspector>();
    inspector->focus->process = target->processId();
    FocusPaster paster(pasteboard, inspector, native);
    const ClipboardFormats earlier{{u"text/plain"_s, "copied by the field"}};
    QString expected;
    for (const QString &text : {u"One. "_s, u"Grüße, naïve café – 42 €. "_s, u"Three."_s}) {
        qint64 before = 0;
        // The shortcut is swallowed: it only makes the key press the field copies at.
        ASSERT_TRUE(target->copy(earlier, [&] {
            await(pasteboard->writeText(u"a key press"_s));
            before = pasteboard->changeCount();
            await(native->postPasteShortcut(KeyPoster::PasteShortcut::standard, target->processId()));
        }));
        // The user copied a while before the dictation: the compositor has taken the copy.
        ASSERT_TRUE(spinUntil([&] { return pasteboard->changeCount() != before; }));
        ASSERT_EQ(await(paster.deliver(text, true)), FocusPaster::DeliveryMode::pasted());
        expected += text;
        EXPECT_TRUE(target->waitForText("field", expected, 10s)) << qPrintable(target->focusedText());
        expected = target->focusedText();
        EXPECT_TRUE(spinUntil([&] { return target->clipboard().contains(earlier.first()); }, 5s))
            << "the field's own selection did not come back";
    }
}

// The session's poster sends an X client's paste through XTest and a native program's through
// the stand-in, with its process.
TEST_F(WaylandKeyPoster, SessionPosterRoutesByWhereTheTargetRuns)
{
    auto *fake = new FakeKeyPoster;
    SessionKeyPoster poster(std::make_unique<XTestKeyPoster>(XTestKeyPoster::Reach::xClientsOnly),
                            std::unique_ptr<KeyPoster>(fake));

    ASSERT_NO_FATAL_FAILURE(start("xcb"));
    await(pasteboard->writeText(u"to the X client"_s));
    ASSERT_TRUE(await(poster.postPasteShortcut(KeyPoster::PasteShortcut::standard, target->processId())));
    EXPECT_TRUE(target->waitForText("field", u"to the X client"_s, 10s)) << qPrintable(target->focusedText());
    EXPECT_EQ(fake->posts, 0);

    ASSERT_NO_FATAL_FAILURE(start("wayland"));
    EXPECT_TRUE(await(poster.postPasteShortcut(KeyPoster::PasteShortcut::terminal, target->processId())));
    EXPECT_EQ(fake->posts, 1);
    EXPECT_EQ(fake->lastShortcut, KeyPoster::PasteShortcut::terminal);
    EXPECT_EQ(fake->lastTargetProcess, target->processId());

    // Without one, every paste into a native program fails, and the log says why once.
    SessionKeyPoster withoutStandIn(std::make_unique<XTestKeyPoster>(XTestKeyPoster::Reach::xClientsOnly),
                                    nullptr, u"what would give one"_s);
    LogCapture log(lcPlatform());
    for (int paste = 0; paste < 2; ++paste)
        EXPECT_FALSE(
            await(withoutStandIn.postPasteShortcut(KeyPoster::PasteShortcut::standard, target->processId())));
    ASSERT_EQ(log.lines().size(), 1) << qPrintable(log.lines().join(u'\n'));
    EXPECT_TRUE(log.lines().first().endsWith(u"what would give one"_s)) << qPrintable(log.lines().first());
}

} // namespace
