/*
 * Tests the status pill at three levels: PillDisplayState values and their equality, PillContent's
 * row of mark and labels laid out inside a capsule with a margin around it, and PillWindow's show
 * and hide sequence with its fade. A test::FakeClock stands in for time, so advancing it drives
 * the content's clock ticks and the window's hide delay and lets timings be checked to the
 * millisecond. Layout checks work the capsule's size back from the row items' geometry. Window
 * tests wait for the presented signal with QSignalSpy and for the fade's opacity with spinUntil.
 */
#include "status/PillContent.h"
#include "status/PillDisplayState.h"
#include "status/PillWindow.h"
#include "status/Theme.h"

#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle {
namespace {

using S = PillDisplayState;

// Converts seconds to whole milliseconds by truncation toward zero, so any fraction below a
// millisecond is dropped before the UTC instant is built.
QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

// Walks the row items in order and keeps only the QLabels' texts. The mark and any other non-label
// widget are skipped, so the mark never appears in the result.
QStringList texts(const PillContent &content)
{
    QStringList shown;
    for (QWidget *item : content.rowItems())
        if (auto *label = qobject_cast<QLabel *>(item))
            shown << label->text();
    return shown;
}

// Equality must weigh the case and each payload field: the start instant to the millisecond, the
// timer flag, the message and the retry flag.
TEST(PillDisplayState, EqualOnlyForTheSameCaseAndPayload)
{
    struct Case {
        const char *name;
        S a;
        S b;
        bool equal;
    };
    const Case cases[] = {
        {"same recording", S::recording(at(10), true), S::recording(at(10), true), true},
        {"recording started a millisecond apart", S::recording(at(10), true), S::recording(at(10.001), true),
         false},
        {"recording with and without timer", S::recording(at(10), true), S::recording(at(10), false), false},
        {"transcribing at two starts", S::transcribing(at(1)), S::transcribing(at(2)), false},
        {"delivered", S::delivered(), S::delivered(), true},
        {"delivered is not copied", S::delivered(), S::copied(), false},
        {"same error", S::error(u"HTTP 503"_s, true), S::error(u"HTTP 503"_s, true), true},
        {"error with and without retry", S::error(u"HTTP 503"_s, true), S::error(u"HTTP 503"_s, false),
         false},
        {"errors with two messages", S::error(u"a"_s, false), S::error(u"b"_s, false), false},
        {"recording is not transcribing at the same start", S::recording(at(1), false),
         S::transcribing(at(1)), false},
    };
    // SCOPED_TRACE adds the case name to any failure inside this iteration, so a failing row can
    // be told apart from the others.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
    // Ordinals follow a fixed order (recording 0, transcribing 1, delivered 2, copied 3, error 4)
    // and ignore the payload, as the error with an empty message shows.
    EXPECT_EQ(S::recording(at(0), true).ordinal(), 0);
    EXPECT_EQ(S::transcribing(at(0)).ordinal(), 1);
    EXPECT_EQ(S::delivered().ordinal(), 2);
    EXPECT_EQ(S::copied().ordinal(), 3);
    EXPECT_EQ(S::error({}, false).ordinal(), 4);
}

// The recording timer shows m:ss from whole elapsed seconds, with negative elapsed time clamped to
// 0:00. The transcribing text stays empty until strictly past 3 s, then shows rounded seconds.
TEST(PillContent, ClockTexts)
{
    const QDateTime start = at(1000);
    struct Case {
        double elapsed;
        const char *recording;
        const char *transcribing;
    };
    // Example: at 59.9 s the timer truncates to 0:59 while the transcribing text rounds to 60s. At
    // 3600 s the minutes keep counting to 60:00 and no hour field appears.
    const Case cases[] = {
        {-5, "0:00", ""}, // a start in the future
        {0, "0:00", ""},          {3.0, "0:03", ""}, // seconds appear only after 3 s
        {3.25, "0:03", "3s"},     {3.75, "0:03", "4s"},
        {4.5, "0:04", "4s"}, // C rounds the tie to even, Qt would give 5
        {59.9, "0:59", "60s"},    {60, "1:00", "60s"},
        {3600, "60:00", "3600s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elapsed);
        // Elapsed seconds become a millisecond offset from the fixed start; -5 puts now 5000 ms
        // before the start.
        const QDateTime now = start.addMSecs(qint64(c.elapsed * 1000));
        EXPECT_EQ(PillContent::recordingTimerText(start, now), QString::fromLatin1(c.recording));
        EXPECT_EQ(PillContent::transcribingElapsedText(start, now), QString::fromLatin1(c.transcribing));
    }
}

TEST(PillContent, RowOfEachCase)
{
    test::FakeClock clock;
    struct Case {
        const char *name;
        S state;
        int spacing;
        QSize mark;
        QStringList texts;
        QColor colour;
    };
    const QDateTime now = clock.now();
    // The recording start 75 s back gives 1:15. The transcribing start 1 s back is under the 3 s
    // threshold, so it has no seconds label, while 9 s back adds "9s".
    const Case cases[] = {
        {"recording with timer",
         S::recording(now.addSecs(-75), true),
         7,
         {11, 11},
         {u"Rec"_s, u"1:15"_s},
         Theme::accent()},
        {"recording without timer", S::recording(now, false), 7, {11, 11}, {u"Rec"_s}, Theme::accent()},
        {"transcribing, early",
         S::transcribing(now.addSecs(-1)),
         8,
         {14, 14},
         {u"Transcribing"_s},
         Theme::violet()},
        {"transcribing, later",
         S::transcribing(now.addSecs(-9)),
         8,
         {14, 14},
         {u"Transcribing"_s, u"9s"_s},
         Theme::violet()},
        {"delivered", S::delivered(), 7, {11, 10}, {u"Delivered"_s}, Theme::green()},
        {"copied", S::copied(), 8, {12, 11}, {u"Copied"_s, u"— paste where you want it."_s}, Theme::green()},
        {"error without retry", S::error(u"HTTP 503"_s, false), 7, {13, 13}, {u"HTTP 503"_s}, Theme::red()},
        {"error with retry",
         S::error(u"HTTP 503"_s, true),
         7,
         {13, 13},
         {u"HTTP 503"_s, u"·"_s, u"Retry Ctrl+R"_s},
         Theme::red()},
        {"error with retry, no tray",
         S::error(u"HTTP 503"_s, true, S::RetryPlace::homeWindow),
         7,
         {13, 13},
         {u"HTTP 503"_s, u"·"_s, u"Retry in the Wendle window"_s},
         Theme::red()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PillContent content(c.state);
        const QList<QWidget *> items = content.rowItems();
        // The first item is the state's mark, so every row must have at least one item before its
        // size is compared.
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(content.rowSpacing(), c.spacing);
        EXPECT_EQ(items.first()->size(), c.mark);
        EXPECT_EQ(texts(content), c.texts);
        // The colour depends only on the state's kind, so both error cases share red and both
        // transcribing cases share violet.
        EXPECT_EQ(PillContent::stateColor(c.state.kind()), c.colour);

        // Items stand side by side at the case's spacing, centred on the capsule's midline.
        const QRect capsule = content.capsuleRect();
        // The capsule has a fixed height of 28 whatever the case, and the row begins 11 pixels
        // inside its left edge.
        EXPECT_EQ(capsule.height(), 28);
        EXPECT_EQ(items.first()->x(), capsule.left() + 11);
        for (qsizetype i = 1; i < items.size(); ++i)
            EXPECT_EQ(items[i]->x(), items[i - 1]->geometry().right() + 1 + c.spacing);
        for (QWidget *item : items)
            EXPECT_NEAR(item->geometry().center().y(), capsule.center().y(), 1);
        // The row's width runs from the first item's left edge to just past the last item's right
        // edge. Adding 23 gives 11 pixels of padding on the left and 12 on the right.
        const int row = items.last()->geometry().right() + 1 - items.first()->x();
        EXPECT_EQ(capsule.width(), row + 23);
        // The whole widget is the capsule plus 28 pixels in each dimension, the transparent margin
        // that the corner pixel check below relies on.
        EXPECT_EQ(content.size(), capsule.size() + QSize(28, 28));

        // Rendered: the capsule is painted, the margin corners are left clear.
        const QImage image = content.renderedImage(1);
        // The capsule's centre must be nearly opaque (alpha above 200), while the top-left pixel
        // lies in the margin and must stay fully transparent.
        EXPECT_GT(qAlpha(image.pixel(capsule.center())), 200);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

// Only the clock label's text may change on a tick. The same widgets stay in the row, and the
// capsule keeps its rectangle.
TEST(PillContent, ClockTicksChangeOnlyTheClockText)
{
    test::FakeClock clock;
    PillContent content(S::recording(clock.now(), true));
    const QList<QWidget *> before = content.rowItems();
    const QRect capsule = content.capsuleRect();
    ASSERT_TRUE(content.clockRunning());
    // The label turns over on whole seconds: 999 ms after the start it still reads 0:00, and the
    // next millisecond makes it 0:01.
    clock.advance(999ms);
    EXPECT_EQ(content.clockLabel()->text(), u"0:00"_s);
    clock.advance(1ms);
    EXPECT_EQ(content.clockLabel()->text(), u"0:01"_s);
    // 1 s plus 61 s gives 62 s in all, shown as 1:02.
    clock.advance(61s);
    EXPECT_EQ(texts(content), (QStringList{u"Rec"_s, u"1:02"_s}));
    // Comparing the lists of pointers shows the row was not rebuilt: they are the very same
    // widgets, not just equal texts.
    EXPECT_EQ(content.rowItems(), before);
    EXPECT_EQ(content.capsuleRect(), capsule) << "a fixed-width font keeps the capsule's width";

    // With the timer off there is no clock label and no tick, so a maintainer cannot rely on
    // clockLabel() being non-null for every recording.
    PillContent still(S::recording(clock.now(), false));
    EXPECT_FALSE(still.clockRunning());
    EXPECT_EQ(still.clockLabel(), nullptr);
}

// The row starts as the mark and "Transcribing". The seconds label is added as a third item once
// the elapsed time passes 3 s, and the capsule grows to fit it.
TEST(PillContent, TranscribingSecondsAppearAfterThreeSecondsAndWidenTheCapsule)
{
    test::FakeClock clock;
    PillContent content(S::transcribing(clock.now()));
    // The spy counts idealSizeChanged emissions, so the test can require that growing the row
    // signals exactly once.
    QSignalSpy grew(&content, &PillContent::idealSizeChanged);
    const QRect early = content.capsuleRect();
    EXPECT_EQ(content.rowItems().size(), 2);
    clock.advance(3000ms);
    EXPECT_EQ(content.rowItems().size(), 2) << "nothing at exactly 3 s";
    // At 3250 ms the count rounds to 3, so "3s" appears; at 3750 ms the next check sees it round
    // to 4.
    clock.advance(250ms);
    EXPECT_EQ(content.clockLabel()->text(), u"3s"_s);
    EXPECT_EQ(content.rowItems().size(), 3);
    // 8 is the transcribing row's spacing, placed between the previous last label and the new
    // seconds label.
    EXPECT_EQ(content.capsuleRect().width(), early.width() + 8 + content.clockLabel()->width());
    EXPECT_EQ(grew.count(), 1);
    clock.advance(500ms);
    EXPECT_EQ(content.clockLabel()->text(), u"4s"_s);
}

TEST(PillContent, MessageIsPlainTextOnOneLineAndElidedToTheCap)
{
    // The text is twenty copies of a 36-character sentence with markup and a newline, cut to its
    // first 500 characters.
    const QString longMessage = QString(u"Service said: <b>no</b>\nsecond line "_s).repeated(20).left(500);
    PillContent uncapped(S::error(longMessage, true));
    // The message label is found by its object name, pillMessage, not by its position in the row.
    auto *message = uncapped.findChild<QLabel *>(u"pillMessage"_s);
    ASSERT_NE(message, nullptr);
    // Plain text format makes the <b> tags show as literal characters instead of bold, and the
    // newline is gone from the shown text.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_FALSE(message->text().contains(u'\n'));
    EXPECT_GT(uncapped.capsuleRect().width(), 1000);

    // The second constructor argument caps the capsule's width. Only the message is elided to fit
    // it, ending in an ellipsis, while the separator and retry hint after it keep their full text.
    PillContent capped(S::error(longMessage, true), 600);
    message = capped.findChild<QLabel *>(u"pillMessage"_s);
    EXPECT_LE(capped.capsuleRect().width(), 600);
    EXPECT_TRUE(message->text().endsWith(u"…"_s));
    EXPECT_EQ(texts(capped).mid(1), (QStringList{u"·"_s, u"Retry Ctrl+R"_s})) << "the hint stays whole";

    // A message that already fits under the cap is shown unchanged, with no ellipsis.
    PillContent shortOne(S::error(u"HTTP 503"_s, false), 600);
    EXPECT_EQ(texts(shortOne), QStringList{u"HTTP 503"_s});
}

class PillWindowTest : public ::testing::Test {
protected:
    // Declared before window, the clock is constructed first and destroyed last, so it outlives
    // everything the window schedules on it.
    test::FakeClock clock;
    PillWindow window;

    // Reads the panel's visibility, not its opacity, so a panel faded to zero but not yet hidden
    // still counts as on screen.
    bool onScreen() const { return window.panel()->isVisible(); }
};

// Before the first show the panel is hidden at 160 by 56. Show maps it at once at opacity 0, and
// sizing and placing wait for the event loop, which is signalled by presented.
TEST_F(PillWindowTest, FirstShowOrdersFrontAtZeroThenSizesPlacesAndFadesIn)
{
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(window.panel()->size(), QSize(160, 56));
    QSignalSpy presented(&window, &PillWindow::presented);
    window.show(S::delivered());
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(window.panel()->windowOpacity(), 0.0);
    EXPECT_EQ(presented.count(), 0) << "sized and placed on the next turn";
    ASSERT_TRUE(presented.wait(1000));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window.panel()->geometry();
    EXPECT_EQ(frame.height(), 56);
    // The frame is as wide as the content but never narrower than 80, and sits 6 pixels below the
    // top of the available area, centred within a pixel.
    EXPECT_EQ(frame.width(), std::max(80, window.content()->width()));
    EXPECT_EQ(frame.top(), area.top() + 6);
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    ASSERT_TRUE(test::spinUntil([&] { return window.panel()->windowOpacity() == 1.0; }));
}

TEST_F(PillWindowTest, HideFadesOutAndOrdersOutAfterItsDelay)
{
    window.show(S::copied());
    ASSERT_TRUE(test::spinUntil([&] { return window.panel()->windowOpacity() == 1.0; }));
    // Hiding clears the current state at once, while the panel stays mapped for 320 ms to fade
    // out. At 319 ms it is still up, and at 320 ms it is gone.
    window.hide();
    EXPECT_FALSE(window.currentState());
    clock.advance(319ms);
    EXPECT_TRUE(onScreen());
    clock.advance(1ms);
    EXPECT_FALSE(onScreen());
    window.hide(); // hidden: nothing
    // A hide on a hidden pill must leave no sleep waiting on the clock.
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

// A hide in the same turn as the show cancels the pending placement, so presented never fires and
// nothing remains after the delay.
TEST_F(PillWindowTest, ShowAndHideInOneTurnLeaveNothingOnScreen)
{
    QSignalSpy presented(&window, &PillWindow::presented);
    window.show(S::delivered());
    window.hide();
    clock.advance(320ms);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(presented.count(), 0);
}

// A show during the 320 ms fade-out cancels the pending order-out: 400 ms after the hide the panel
// is still up and holds the new state.
TEST_F(PillWindowTest, ShowWhileHidingKeepsThePanel)
{
    window.show(S::copied());
    window.hide();
    clock.advance(200ms);
    window.show(S::recording(clock.now(), true));
    clock.advance(200ms);
    EXPECT_TRUE(onScreen());
    // The recording began 200 ms before the current fake time, because the clock was advanced
    // after the show.
    EXPECT_EQ(window.currentState(), S::recording(clock.now().addMSecs(-200), true));
    ASSERT_TRUE(test::spinUntil([&] { return window.panel()->windowOpacity() == 1.0; }));
}

TEST_F(PillWindowTest, FirstHidesOrderOutCutsASecondFadeShort)
{
    window.show(S::copied());
    window.hide();
    clock.advance(100ms);
    window.show(S::copied());
    clock.advance(100ms);
    // This second hide comes 200 ms after the first, so its own delay would end at 520 ms. The
    // panel must still be gone 120 ms later, when the first hide's delay runs out.
    window.hide();
    clock.advance(120ms); // 0.32 s after the first hide
    EXPECT_FALSE(onScreen());
}

// A show on a visible pill keeps full opacity, resizes the panel to the new content and leaves
// exactly one PillContent child in the panel.
TEST_F(PillWindowTest, ShowingAgainReplacesTheContentWithoutAFade)
{
    window.show(S::error(u"short"_s, false));
    QSignalSpy presented(&window, &PillWindow::presented);
    // The spy is made after the first show, which is enough because presented only fires on a
    // later turn of the event loop.
    ASSERT_TRUE(presented.wait(1000));
    ASSERT_TRUE(test::spinUntil([&] { return window.panel()->windowOpacity() == 1.0; }));
    const int narrow = window.panel()->width();
    window.show(S::error(u"a somewhat longer message than before"_s, true));
    ASSERT_TRUE(presented.wait(1000));
    EXPECT_EQ(window.panel()->windowOpacity(), 1.0);
    EXPECT_GT(window.panel()->width(), narrow);
    EXPECT_EQ(window.panel()->findChildren<PillContent *>().size(), 1);
}

// A change of case animates the capsule from the old width to the new one. A change within the
// same case, such as a new start instant or message, swaps the content with no spring.
TEST_F(PillWindowTest, AChangeOfCaseSpringsTheCapsuleAndAChangeWithinOneDoesNot)
{
    window.show(S::recording(clock.now(), false));
    const int recordingWidth = window.content()->capsuleRect().width();
    window.show(S::transcribing(clock.now()));
    PillContent *content = window.content();
    EXPECT_TRUE(content->isAnimatingChange());
    EXPECT_EQ(content->shownCapsuleRect().width(), recordingWidth);
    EXPECT_GT(content->capsuleRect().width(), recordingWidth);
    ASSERT_TRUE(test::spinUntil([&] { return !content->isAnimatingChange(); }));
    // shownCapsuleRect() is a QRectF, so the integer target is converted before the two are
    // compared once the spring settles.
    EXPECT_EQ(content->shownCapsuleRect(), QRectF(content->capsuleRect()));

    window.show(S::transcribing(clock.now().addSecs(-10)));
    EXPECT_FALSE(window.content()->isAnimatingChange());

    // A change within the case while a spring runs replaces the texts at once and leaves the
    // spring running from where it stood.
    const int transcribingWidth = window.content()->capsuleRect().width();
    window.show(S::error(u"one"_s, false));
    window.show(S::error(u"another"_s, false));
    content = window.content();
    ASSERT_TRUE(content->isAnimatingChange());
    // The spring started by the switch from transcribing to "one" keeps its starting width after
    // "another" replaces the texts.
    EXPECT_EQ(content->changeSpring()->fromWidth, transcribingWidth);
    ASSERT_TRUE(test::spinUntil([&] { return !content->isAnimatingChange(); }));
    window.show(S::error(u"a third"_s, false));
    EXPECT_FALSE(window.content()->isAnimatingChange());
}

// Both states that carry a clock are checked. After a hide, 10 more seconds must leave the label
// as it was and no sleep pending. The content object stays reachable through window.content()
// after the hide.
TEST_F(PillWindowTest, HidingStopsTheClock)
{
    for (const S &state : {S::recording(clock.now(), true), S::transcribing(clock.now())}) {
        SCOPED_TRACE(int(state.kind()));
        window.show(state);
        clock.advance(5s);
        const QString before = window.content()->clockLabel()->text();
        window.hide();
        clock.advance(10s);
        EXPECT_EQ(window.content()->clockLabel()->text(), before) << "the hidden clock ticked";
        EXPECT_EQ(clock.pendingSleeps(), 0) << "something still wakes up";
    }
}

} // namespace
} // namespace wendle
