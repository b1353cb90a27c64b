// Prints how long text delivery holds the main thread and how long until the text is in
// another program's field. Figures only; nothing here is a pass mark.

#include "support/BrowserTarget.h"
#include "support/ClipboardReaders.h"
#include "support/PasteTarget.h"

#include "engine/FocusPaster.h"
#include "linux/AtspiFocusInspector.h"
#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyPoster.h"
#include "support/FakeClock.h"
#include "support/ProcessLoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using namespace wendle;
using namespace Qt::StringLiterals;

// The first delivery after launch: when the user has moved the focus since, the inspector
// followed it from its event; when not, it has to find it by walking the active window.
TEST(FocusPasterBenchmark, FirstDeliveryAfterLaunch)
{
    test::FakeClock clock;
    test::PasteTarget target;
    ASSERT_TRUE(target.isReady());
    std::printf("\nFirst delivery after launch into another program's field\n");
    for (const bool focusMovedSinceLaunch : {true, false}) {
        ASSERT_TRUE(target.focus(focusMovedSinceLaunch ? "password" : "combo"));
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        auto inspector = std::make_shared<AtspiFocusInspector>();
        const double launchMs = double(sinceLaunch.nsecsElapsed()) / 1e6;
        FocusPaster paster(std::make_shared<X11Pasteboard>(), inspector, std::make_shared<XTestKeyPoster>());
        if (focusMovedSinceLaunch) {
            ASSERT_TRUE(target.focus("field"));
            ASSERT_TRUE(test::spinUntil([&] { return inspector->isFollowingAnElement(); }));
        }
        const QByteArray widget = focusMovedSinceLaunch ? "field" : "combo";
        const QString words = focusMovedSinceLaunch ? u"moved "_s : u"unchanged "_s;
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(test::await(paster.deliver(words, true)).isPasted());
        const double deliverMs = double(timer.nsecsElapsed()) / 1e6;
        ASSERT_TRUE(target.waitForText(widget, words));
        const double arrivalMs = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%-44s inspector start %7.2f ms   deliver() %7.2f ms   in the field %7.2f ms\n",
                    focusMovedSinceLaunch ? "focus moved since launch (event followed)"
                                          : "focus unchanged since launch (window walk)",
                    launchMs, deliverMs, arrivalMs);
        clock.advance(FocusPaster::restoreDelay);
    }
}

TEST(FocusPasterBenchmark, DeliverOnTheMainThreadAndUntilTheTextArrives)
{
    test::FakeClock clock;
    test::PasteTarget target;
    ASSERT_TRUE(target.isReady());
    FocusPaster paster(std::make_shared<X11Pasteboard>(), std::make_shared<AtspiFocusInspector>(),
                       std::make_shared<XTestKeyPoster>());
    ASSERT_TRUE(target.focus("field"));
    const test::ClipboardFormats previous{{u"text/plain"_s, QByteArray("earlier copy")},
                                          {u"text/html"_s, QByteArray("<p>earlier <i>copy</i></p>")},
                                          {u"image/png"_s, QByteArray(256 * 1024, '\x7f')}};

    constexpr int rounds = 20;
    std::vector<double> deliverMs, arrivalMs;
    QString expected;
    for (int round = 0; round < rounds; ++round) {
        // Another program owns the clipboard, as when the user copied something before speaking.
        ASSERT_TRUE(target.copy(previous));
        const QString words = u"round %1 "_s.arg(round);
        expected += words;
        QElapsedTimer timer;
        timer.start();
        const auto mode = test::await(paster.deliver(words, true));
        deliverMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        ASSERT_TRUE(mode.isPasted());
        ASSERT_TRUE(target.waitForText("field", expected));
        arrivalMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        clock.advance(FocusPaster::restoreDelay);
    }
    std::printf("\nText delivery into another program's field (clipboard: text, HTML, 256 KiB image)\n");
    test::printTimings("deliver() on the main thread", deliverMs, 44);
    test::printTimings("until the text is in the field", arrivalMs, 44);
}

// Chromium (Chrome, Electron's programs) shows its page's elements only once asked: the first
// delivery asks and waits for the focus to show, on a short page and on a long one (a chat's
// history). Later deliveries find the focus at once.
TEST(FocusPasterBenchmark, IntoChromium)
{
    test::FakeClock clock;
    std::printf("\nText delivery into Chromium's textarea (load %s)\n", qPrintable(test::machineLoad()));
    for (const int paragraphs : {0, 3000}) {
        test::BrowserTarget browser(test::BrowserTarget::Browser::chromium, {}, paragraphs);
        ASSERT_TRUE(browser.isReady());
        ASSERT_TRUE(browser.focus("area"));
        auto pasteboard = std::make_shared<X11Pasteboard>();
        FocusPaster paster(pasteboard, std::make_shared<AtspiFocusInspector>(),
                           std::make_shared<XTestKeyPoster>());
        std::vector<double> deliverMs, arrivalMs;
        bool firstRestored = false;
        QString expected;
        for (int round = 0; round < 6; ++round) {
            test::await(pasteboard->restore({{u"text/plain"_s, QByteArray("earlier")}}));
            const QString words = u"round %1 "_s.arg(round);
            expected += words;
            QElapsedTimer timer;
            timer.start();
            ASSERT_TRUE(test::await(paster.deliver(words, true)).isPasted());
            deliverMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            // A long page's elements took Chromium 5 to over 30 s to build on a loaded machine,
            // and it handles the paste after.
            ASSERT_TRUE(browser.waitForText("area", expected, 120s))
                << "round " << round << ": " << browser.text("area").toStdString();
            arrivalMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            clock.advance(FocusPaster::restoreDelay);
            if (round == 0)
                firstRestored = test::spinUntil([] { return test::xClipboard() == u"earlier"_s; }, 2s);
        }
        std::printf(
            "%5d paragraphs: first deliver() %8.2f ms, in the field %8.2f ms, clipboard put back: %s\n",
            paragraphs, deliverMs.front(), arrivalMs.front(), firstRestored ? "yes" : "no");
        deliverMs.erase(deliverMs.begin());
        arrivalMs.erase(arrivalMs.begin());
        test::printTimings("  later: deliver() on the main thread", deliverMs, 44);
        test::printTimings("  later: until the text is in the field", arrivalMs, 44);
    }
}
