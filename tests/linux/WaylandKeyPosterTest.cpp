// The paste shortcut on a Wayland session (tools/wayland-session.sh: mutter or sway, with
// XWayland; this program on XWayland as the real one is): into another program's field running
// natively on the compositor or through XWayland, with the text on the clipboard that program
// reads.

#include "PasteTarget.h"
#include "linux/MutterRemoteDesktopKeyPoster.h"
#include "linux/SessionKeyPoster.h"
#include "linux/VirtualKeyboardKeyPoster.h"
#include "linux/WaylandPasteboard.h"
#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyPoster.h"
#include "support/FakeKeyPoster.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// What the session offers for native programs, in the order the program picks.
std::unique_ptr<KeyPoster> nativePoster()
{
    if (auto mutter = MutterRemoteDesktopKeyPoster::connect())
        return mutter;
    return VirtualKeyboardKeyPoster::connect();
}

// The clipboard native programs paste from: data-control where offered, else (mutter) the X
// clipboard that the compositor bridges.
std::unique_ptr<Pasteboard> sessionPasteboard()
{
    if (auto wayland = WaylandPasteboard::connect())
        return wayland;
    return std::make_unique<X11Pasteboard>();
}

class WaylandKeyPoster : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")); }

    // Starts the other program on the platform given with its field focused.
    void start(const QByteArray &platform)
    {
        target = std::make_unique<PasteTarget>(platform);
        ASSERT_TRUE(target->isReady());
        ASSERT_TRUE(target->focus("field"));
    }

    std::unique_ptr<Pasteboard> pasteboard = sessionPasteboard();
    std::unique_ptr<PasteTarget> target;
};

// The stand-in the compositor offers pastes into a native field, the modifiers arriving as sent
// (a bare "v" otherwise), text outside ASCII whole; again on the same session.
TEST_F(WaylandKeyPoster, TheCompositorsStandInPastesIntoANativeField)
{
    std::unique_ptr<KeyPoster> native = nativePoster();
    ASSERT_TRUE(native) << "neither mutter's remote desktop nor a virtual keyboard";
    ASSERT_NO_FATAL_FAILURE(start("wayland"));
    QString expected;
    for (const QString &text : {u"Plain words. "_s, u"Grüße, naïve café – 42 €"_s}) {
        pasteboard->writeText(text);
        expected += text;
        ASSERT_TRUE(native->postPasteShortcut(KeyPoster::PasteShortcut::standard, target->processId()));
        EXPECT_TRUE(target->waitForText("field", expected, 10s)) << qPrintable(target->focusedText());
    }
}

// The session's poster sends an X client's paste through XTest and a native program's through
// the stand-in, with its process; without one a native program gets nothing and it says so.
TEST_F(WaylandKeyPoster, SessionPosterRoutesByWhereTheTargetRuns)
{
    auto *fake = new FakeKeyPoster;
    SessionKeyPoster poster(std::make_unique<XTestKeyPoster>(XTestKeyPoster::Reach::xClientsOnly),
                            std::unique_ptr<KeyPoster>(fake));

    ASSERT_NO_FATAL_FAILURE(start("xcb"));
    pasteboard->writeText(u"to the X client"_s);
    ASSERT_TRUE(poster.postPasteShortcut(KeyPoster::PasteShortcut::standard, target->processId()));
    EXPECT_TRUE(target->waitForText("field", u"to the X client"_s, 10s)) << qPrintable(target->focusedText());
    EXPECT_EQ(fake->posts, 0);

    ASSERT_NO_FATAL_FAILURE(start("wayland"));
    EXPECT_TRUE(poster.postPasteShortcut(KeyPoster::PasteShortcut::terminal, target->processId()));
    EXPECT_EQ(fake->posts, 1);
    EXPECT_EQ(fake->lastShortcut, KeyPoster::PasteShortcut::terminal);
    EXPECT_EQ(fake->lastTargetProcess, target->processId());

    SessionKeyPoster withoutStandIn(std::make_unique<XTestKeyPoster>(XTestKeyPoster::Reach::xClientsOnly),
                                    nullptr);
    EXPECT_FALSE(withoutStandIn.postPasteShortcut(KeyPoster::PasteShortcut::standard, target->processId()));
}

} // namespace
