// Text delivery into the system's web browsers (Debian's chromium and firefox-esr) on the test X
// server, with the real accessibility bus, clipboard and XTest keys: the browsers most dictation
// goes into, Chromium's engine also in Chrome, Edge and every Electron program. One browser
// serves every case of a test, as its start is slow.

#include "engine/FocusPaster.h"
#include "linux/AtspiFocusInspector.h"
#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyPoster.h"
#include "support/BrowserTarget.h"
#include "support/ClipboardReaders.h"
#include "support/DeliveryModePrinter.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace wendle;
using namespace wendle::test;
using namespace Qt::StringLiterals;
using Browser = BrowserTarget::Browser;
using Mode = FocusPaster::DeliveryMode;
using Reason = FocusPaster::ClipboardReason;

namespace {

class BrowserDelivery : public ::testing::TestWithParam<Browser> {};

// The first case comes before anything has asked the browser about its focus, as the first
// dictation into a Chromium program does: it shows its window but no elements until asked.
// Text fields get the paste and the user's earlier copy back; a button or a read-only field
// leaves the transcript on the clipboard and the page as it was.
TEST_P(BrowserDelivery, TextFieldsArePastedAndOtherElementsLeaveTheTextOnTheClipboard)
{
    ASSERT_TRUE(BrowserTarget::isInstalled(GetParam())) << BrowserTarget::program(GetParam()).toStdString()
                                                        << " is not installed (tools/debian-packages.txt)";
    FakeClock clock;
    auto pasteboard = std::make_shared<X11Pasteboard>();
    auto inspector = std::make_shared<AtspiFocusInspector>();
    FocusPaster paster(pasteboard, inspector, std::make_shared<XTestKeyPoster>());
    BrowserTarget browser(GetParam());
    ASSERT_TRUE(browser.isReady()) << "the browser did not show the page:\n"
                                   << browser.output().toStdString();

    struct Case {
        const char *element;
        Mode expected;
    };
    const Mode notText = Mode::clipboardOnly(Reason::focusNotTextCapable);
    const Case cases[] = {
        {"area", Mode::pasted()}, {"line", Mode::pasted()}, {"button", notText}, {"readonly", notText}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        const QString earlier = u"copied before the dictation into "_s + QLatin1StringView(c.element);
        await(pasteboard->restore({{u"text/plain"_s, earlier.toUtf8()}}));
        ASSERT_TRUE(browser.focus(c.element)) << "the page never had the keyboard focus";
        // The browser tells the accessibility bus after the page hears of the focus. The first
        // case asks nothing before the delivery.
        if (&c != &cases[0]) {
            ASSERT_TRUE(spinUntil([&] {
                const std::shared_ptr<FocusInspector::Element> focused = inspector->focusedElement().element;
                return focused && inspector->processId(*focused) == browser.processId()
                    && (inspector->hasTextRole(*focused) == FocusInspector::Answer::yes)
                    == c.expected.isPasted();
            })) << "the accessibility bus never showed the element focused";
        }
        const QString before = browser.text(c.element);
        const QString transcript = u"Grüße aus dem Browser, "_s + QLatin1StringView(c.element);

        EXPECT_EQ(await(paster.deliver(transcript, true)), c.expected);
        if (c.expected.isPasted()) {
            EXPECT_TRUE(browser.waitForText(c.element, transcript)) << browser.text(c.element).toStdString();
            clock.advance(FocusPaster::restoreDelay);
            EXPECT_TRUE(spinUntil([&] { return xClipboard() == earlier; })) << xClipboard().toStdString();
        } else {
            spinFor(300ms);
            EXPECT_EQ(browser.text(c.element).toStdString(), before.toStdString());
            clock.advance(1s);
            EXPECT_EQ(xClipboard().toStdString(), transcript.toStdString());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserDelivery, ::testing::Values(Browser::chromium, Browser::firefox),
                         [](const auto &test) {
                             return test.param == Browser::chromium ? "Chromium" : "Firefox";
                         });

} // namespace
