/*
 * Tests the recent-transcripts page against HomeFixture's store, fake clock and defaults. It
 * covers the order and cap of the rows, wrapping of long text inside the page, the extra line
 * spacing, clearing through the trash button, the history-off panel, and the row time and back
 * button. Each test fills `recents` first and then calls showPage, which builds the view fresh,
 * sizes it, shows it and settles events. TearDown destroys the page before the fixture's own
 * teardown runs.
 */
#include "HomeFixture.h"

#include "status/ImageProbe.h"
#include "status/TextBlock.h"
#include "status/Theme.h"
#include "windows/WindowLook.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle::test {
namespace {

class RecentTranscriptsViewTest : public HomeFixture {
protected:
    // Replaces any earlier page, and each press of its back button increments backs; the fixed
    // 460×700 size gives the wrap tests a known width.
    RecentTranscriptsView &showPage()
    {
        page = std::make_unique<RecentTranscriptsView>(*recents, [this] { ++backs; });
        page->resize(460, 700);
        page->show();
        settle();
        return *page;
    }
    void TearDown() override
    {
        page.reset();
        HomeFixture::TearDown();
    }
    template <typename T = QWidget>
    T *findOnPage(const QString &name) const
    {
        return page->findChild<T *>(name);
    }
    // Uses isVisibleTo(page) so a widget counts as shown when it would be visible along with the
    // page; a name that is not found gives false.
    bool shownOnPage(const QString &name) const
    {
        QWidget *widget = findOnPage(name);
        return widget && widget->isVisibleTo(page.get());
    }
    // Both helpers dereference the lookup without a check, so they require showPage to have built
    // the page.
    QString subtitle() const { return findOnPage<QLabel>(u"recentsSubtitle"_s)->text(); }
    CircleButton *trash() const { return findOnPage<CircleButton>(u"trashButton"_s); }

    std::unique_ptr<RecentTranscriptsView> page;
    int backs = 0;
};

TEST_F(RecentTranscriptsViewTest, FiveRowsNewestFirst)
{
    // Six transcripts with odd i on openAI and even i local, and only the sixth tagged "fr"; the
    // expectation below lists 6 down to 2, so the oldest drops out and only five rows are kept.
    for (int i = 1; i <= 6; ++i)
        recents->add(u"transcript %1"_s.arg(i),
                     i % 2 ? RecentTranscriptEngine::openAI : RecentTranscriptEngine::local,
                     i == 6 ? std::optional<QString>(u"fr"_s) : std::nullopt);
    showPage();
    // Relies on findChildren returning the row texts in the order the rows were built.
    const QList<QWidget *> rows = page->findChildren<QWidget *>(u"rowText"_s);
    QStringList texts;
    for (QWidget *row : rows)
        texts << qobject_cast<TextBlock *>(row)->text();
    EXPECT_EQ(texts,
              (QStringList{u"transcript 6"_s, u"transcript 5"_s, u"transcript 4"_s, u"transcript 3"_s,
                           u"transcript 2"_s}));
    EXPECT_EQ(subtitle(), u"Last 5 transcripts, kept on this computer only. Audio is never saved."_s);
    EXPECT_TRUE(trash()->isEnabled());
    EXPECT_EQ(trash()->symbolColor(), Theme::textSecondary());
    EXPECT_TRUE(shownOnPage(u"privacyFooter"_s));

    // The newest has a language code: a second dot and the code; the others only the engine.
    const QList<QLabel *> codes = page->findChildren<QLabel *>(u"transcriptLanguage"_s);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0]->text(), u"FR"_s);
    // Five rows give five engine dots, one each, and six meta dots: one per row plus the newest
    // row's extra dot before its language code.
    EXPECT_EQ(page->findChildren<Dot *>(u"metaDot"_s).size(), 6);
    EXPECT_EQ(page->findChildren<Dot *>(u"engineBadgeDot"_s).size(), 5);
}

// A row whose text has a run wider than the page (a URL, a long number) wraps it, so no row
// grows past the page and every row's "Copy" stays in reach.
TEST_F(RecentTranscriptsViewTest, ALongUnbrokenRunWrapsAndEveryCopyStaysInReach)
{
    recents->add(u"short one"_s, RecentTranscriptEngine::openAI, std::nullopt);
    // A run of 420 characters (a 20-character prefix plus 400 letters) and a 250-digit number,
    // neither with a place to break.
    recents->add(u"https://example.org/"_s + QString(400, u'a'), RecentTranscriptEngine::local, std::nullopt);
    recents->add(QString(250, u'7'), RecentTranscriptEngine::openAI, u"en"_s);
    showPage();
    auto *scroll = findOnPage<QScrollArea>(u"recentsScroll"_s);
    QWidget *viewport = scroll->viewport();
    const QList<QPushButton *> copies = page->findChildren<QPushButton *>(u"rowCopyButton"_s);
    ASSERT_EQ(copies.size(), 3);
    for (QPushButton *copy : copies) {
        // Maps each Copy button's right edge into the scroll viewport; an x no greater than the
        // viewport width means the button is reachable without horizontal scrolling.
        const QPoint right = copy->mapTo(viewport, QPoint(copy->width(), 0));
        EXPECT_GT(copy->width(), 0);
        EXPECT_LE(right.x(), viewport->width());
    }
    for (auto *text : page->findChildren<TextBlock *>(u"rowText"_s)) {
        // The document's ideal width is its widest line, so keeping it within the text's viewport
        // shows the long run was wrapped rather than laid out past the edge.
        EXPECT_LE(text->document()->idealWidth(), text->viewport()->width()) << "nothing runs past the edge";
        EXPECT_LE(text->mapTo(viewport, QPoint(text->width(), 0)).x(), viewport->width());
        // The space under the last line is not shown.
        EXPECT_GE(text->height(), int(text->document()->size().height() - text->lineSpacing()))
            << "every line is shown";
    }
}

// A row's lines are 3 points further apart than the font's own: a text of two lines is one
// line and those 3 points taller than a text of one, wrapped or broken by a line break.
TEST_F(RecentTranscriptsViewTest, RowLinesHaveThreePointsBetweenThem)
{
    recents->add(u"one line"_s, RecentTranscriptEngine::openAI, std::nullopt);
    recents->add(u"first line\nsecond line"_s, RecentTranscriptEngine::openAI, std::nullopt);
    recents->add(QString(u"word "_s).repeated(60).trimmed(), RecentTranscriptEngine::openAI, std::nullopt);
    showPage();
    const QList<TextBlock *> texts = page->findChildren<TextBlock *>(u"rowText"_s);
    ASSERT_EQ(texts.size(), 3);
    const int one = texts[2]->height();
    EXPECT_EQ(texts[1]->height(), 2 * one + 3) << "broken by a line break";
    const int lines = texts[0]->document()->firstBlock().layout()->lineCount();
    // More than two lines are required so that the spacing is checked across several line gaps,
    // not a single one.
    ASSERT_GT(lines, 2);
    EXPECT_EQ(texts[0]->height(), lines * one + (lines - 1) * 3) << "wrapped";
}

TEST_F(RecentTranscriptsViewTest, TrashClearsThroughTheStoreAndKeepsTheHistorySetting)
{
    // Runs twice on the same fixture, first with keepRecentTranscripts never written and then
    // stored true. Clearing must remove only the stored list and leave that setting exactly as it
    // was, absent or present.
    for (const bool explicitlyOn : {false, true}) {
        SCOPED_TRACE(explicitlyOn ? "keepRecentTranscripts stored true" : "keepRecentTranscripts absent");
        if (explicitlyOn)
            recents->setEnabled(true);
        recents->add(u"one"_s, RecentTranscriptEngine::openAI, std::nullopt);
        showPage();
        ASSERT_TRUE(Settings::recentTranscripts.isStored(*defaults));

        // After the click, the store is empty and its key removed, and history stays on. The empty
        // panel shows, and the trash is disabled and drawn in the quaternary colour.
        QTest::mouseClick(trash(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(recents->items().isEmpty());
        EXPECT_FALSE(Settings::recentTranscripts.isStored(*defaults));
        EXPECT_EQ(Settings::keepRecentTranscripts.isStored(*defaults), explicitlyOn);
        EXPECT_TRUE(recents->enabled());
        EXPECT_TRUE(shownOnPage(u"emptyPanel"_s));
        EXPECT_FALSE(trash()->isEnabled());
        EXPECT_EQ(trash()->symbolColor(), Theme::textQuaternary());
        EXPECT_FALSE(shownOnPage(u"privacyFooter"_s));
    }
}

TEST_F(RecentTranscriptsViewTest, HistoryOffOffersToTurnItBackOn)
{
    recents->add(u"one"_s, RecentTranscriptEngine::openAI, std::nullopt);
    showPage();
    // History is switched off after the page is built, so the page has to follow the store's
    // change rather than only reading the state at construction.
    recents->setEnabled(false);
    settle();
    EXPECT_TRUE(shownOnPage(u"historyOffPanel"_s));
    EXPECT_EQ(subtitle(), u"History is off. Wendle keeps no record of your transcripts."_s);
    EXPECT_FALSE(trash()->isEnabled());
    EXPECT_FALSE(shownOnPage(u"privacyFooter"_s));
    // Its white title reads on the accent's fill as drawn.
    auto *turnOn = findOnPage<QPushButton>(u"turnOnHistoryButton"_s);
    // Rendered at a pixel ratio of 2 onto a transparent image, so only the button's own fill and
    // title are measured; 4.5 is the contrast the test requires.
    QImage drawn(turnOn->size() * 2, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(2);
    drawn.fill(Qt::transparent);
    turnOn->render(&drawn);
    EXPECT_GE(inkContrast(drawn, drawn.rect()), 4.5);

    QTest::mouseClick(turnOn, Qt::LeftButton);
    settle();
    // The click stores keepRecentTranscripts as true, but the list is still empty, so the empty
    // panel and a disabled trash remain until a dictation adds a row.
    EXPECT_TRUE(Settings::keepRecentTranscripts.read(*defaults));
    EXPECT_TRUE(shownOnPage(u"emptyPanel"_s));
    EXPECT_EQ(subtitle(), u"Last 5 transcripts, kept on this computer only. Audio is never saved."_s);
    EXPECT_FALSE(trash()->isEnabled());

    // A dictation through the fixture adds one row and enables the trash, showing that the page
    // follows the store again.
    ASSERT_TRUE(dictate(u"kept again"_s));
    EXPECT_EQ(page->findChildren<QWidget *>(u"transcriptRow"_s).size(), 1);
    EXPECT_TRUE(trash()->isEnabled());
}

TEST_F(RecentTranscriptsViewTest, RowTimeIsWorkedOutWhenDrawnAndBackCallsHome)
{
    recents->add(u"one"_s, RecentTranscriptEngine::local, std::nullopt);
    // The time is worked out from the fake clock when the page is built: 3 minutes after the add
    // it reads "3 minutes ago", and advancing 10 more minutes does not change the text.
    clock.advance(3min);
    showPage();
    EXPECT_EQ(findOnPage<QLabel>(u"transcriptTime"_s)->text(), u"3 minutes ago"_s);
    clock.advance(10min);
    settle();
    EXPECT_EQ(findOnPage<QLabel>(u"transcriptTime"_s)->text(), u"3 minutes ago"_s) << "no timer redraws it";

    QTest::mouseClick(findOnPage<QAbstractButton>(u"backButton"_s), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

} // namespace
} // namespace wendle::test
