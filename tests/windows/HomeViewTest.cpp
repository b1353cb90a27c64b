/*
 * Drives the home view over HomeFixture's fake engine and store of kept transcripts. It checks
 * what the status, the transcript card, the empty states, the footer and the recents page show as
 * dictations succeed, fail, are retried or stay silent. Each test adds transcripts, builds the
 * view with showView, then acts through the engine, the fake clock or mouse and key clicks. It
 * calls settle before reading widgets by object name, so queued redraws and deferred deletes have
 * run. Two parameterised suites cover the status table and the card's meta line in English and
 * German, and several tests time the 2.4 s life of "Copied".
 */
#include "HomeFixture.h"

#include "engine/WendleError.h"
#include "status/ImageProbe.h"
#include "status/TextBlock.h"
#include "status/Theme.h"
#include "windows/TranscriptMetaLine.h"
#include "windows/WindowLook.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle::test {
namespace {

class HomeViewTest : public HomeFixture {};

// One row of the status table: reach drives the fixture into a state, and the other fields are
// what the view must then show, namely the orb property, the status text, its colour and whether
// Retry is visible.
struct StatusRow {
    const char *name;
    std::function<void(HomeFixture &)> reach;
    QString orb;
    QString text;
    QColor color;
    bool retry;
};

// Lets GoogleTest name a row in its messages and test names by its name field, rather than
// printing its bytes.
void PrintTo(const StatusRow &row, std::ostream *out)
{
    *out << row.name;
}

// The using declarations make the fixture's protected members public here. The row lambdas receive
// a HomeFixture&, and they can reach these members only after a static_cast to this type, which
// holds because every row runs in this fixture.
class HomeStatusTest : public HomeFixture, public ::testing::WithParamInterface<StatusRow> {
public:
    using HomeFixture::cloud;
    using HomeFixture::defaults;
    using HomeFixture::dictate;
    using HomeFixture::manager;
    using HomeFixture::record;
    using HomeFixture::recorder;
};

// Each row of the status table, reached through the engine itself.
TEST_P(HomeStatusTest, StatusFollowsTheEngine)
{
    const StatusRow &row = GetParam();
    // An earlier kept transcript makes a later dictation count as newer, which the Copied and
    // Delivered rows need in order to show their feedback.
    recents->add(u"kept before"_s, RecentTranscriptEngine::openAI, std::nullopt);
    showView();
    row.reach(*this);
    settle();
    EXPECT_EQ(orb(), row.orb);
    EXPECT_EQ(statusText(), row.text);
    EXPECT_EQ(statusColor(), row.color);
    EXPECT_EQ(retryShown(), row.retry);
    // The recording dot is checked against the row's orb instead of a column of its own: it must
    // be visible in the recording state and nowhere else.
    EXPECT_EQ(shown(u"recordingDot"_s), row.orb == u"recording"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HomeStatusTest,
    ::testing::Values(
        StatusRow{"Ready", [](HomeFixture &) {}, u"microphone"_s, u"Ready"_s, Theme::textPrimary(), false},
        StatusRow{"Recording", [](HomeFixture &f) { static_cast<HomeStatusTest &>(f).record(); },
                  u"recording"_s, u"Recording…"_s, Theme::accent(), false},
        StatusRow{"Transcribing",
                  [](HomeFixture &f) {
                      auto &fixture = static_cast<HomeStatusTest &>(f);
                      // A 10 s delay on the fake cloud keeps the engine transcribing while the
                      // view is read, because this row never advances the clock that far.
                      fixture.cloud.delay = 10s;
                      fixture.record();
                      // The stop runs in a spawned task so the row can return while the stop is
                      // still waiting on the cloud; awaiting it here would not return before the
                      // delay had passed.
                      spawnTask([&fixture](CancellationToken) -> QCoro::Task<void> {
                          // Named (GCC 12, see Task.h).
                          auto stopping = fixture.manager->stopAndTranscribe();
                          (void)co_await std::move(stopping);
                      });
                  },
                  u"transcribing"_s, u"Transcribing…"_s, Theme::violet(), false},
        StatusRow{"FailedTranscriptionKeepsItsRecording",
                  [](HomeFixture &f) {
                      auto &fixture = static_cast<HomeStatusTest &>(f);
                      // The cloud fails after the recording is made, so the engine keeps the
                      // recording and the row expects Retry.
                      fixture.cloud.failWith(GenericError(u"offline"_s));
                      EXPECT_FALSE(fixture.dictate(u"lost"_s));
                  },
                  u"error"_s, u"Something went wrong"_s, Theme::red(), true},
        StatusRow{"RecorderFailedNothingToRetry",
                  [](HomeFixture &f) {
                      auto &fixture = static_cast<HomeStatusTest &>(f);
                      // Here the recorder refuses to start, so startRecording throws and nothing
                      // is recorded: the error shows without Retry.
                      fixture.recorder->setStartRefused(true);
                      EXPECT_ANY_THROW(test::await(fixture.manager->startRecording()));
                  },
                  u"error"_s, u"Something went wrong"_s, Theme::red(), false},
        // The feedback says what the pill says of the same dictation: left on the clipboard
        // (pasting is off here), or pasted into the focused field.
        StatusRow{
            "Copied",
            [](HomeFixture &f) { EXPECT_TRUE(static_cast<HomeStatusTest &>(f).dictate(u"the newest"_s)); },
            u"delivered"_s, u"Copied"_s, Theme::green(), false},
        StatusRow{"Delivered",
                  [](HomeFixture &f) {
                      auto &fixture = static_cast<HomeStatusTest &>(f);
                      // With paste at cursor on, the same dictation reports Delivered instead of
                      // Copied, and the engine's last delivery mode confirms the text was pasted.
                      fixture.defaults->set(Settings::pasteAtCursor.key(), true);
                      EXPECT_TRUE(fixture.dictate(u"the newest"_s));
                      EXPECT_TRUE(fixture.manager->lastDeliveryMode()->isPasted());
                  },
                  u"delivered"_s, u"Delivered"_s, Theme::green(), false}),
    [](const ::testing::TestParamInfo<StatusRow> &row) { return std::string(row.param.name); });

// An error counts only while the engine is idle; recording or transcribing shows as such.
TEST_F(HomeViewTest, StatusTableRowsInOrder)
{
    using S = DictationState;
    using F = HomeView::Feedback;
    // HomeView::status is called directly with a state, two flags and a feedback. Idle with Copied
    // feedback gives the delivered orb.
    EXPECT_EQ(HomeView::status(S::idle, true, true, F::copied).orb, HomeView::Orb::delivered);
    // With the same two flags set, recording outranks them and shows its own orb.
    EXPECT_EQ(HomeView::status(S::recording, true, true, F::none).orb, HomeView::Orb::recording);
    EXPECT_EQ(HomeView::status(S::transcribing, true, false, F::none).orb, HomeView::Orb::transcribing);
    // Idle, with the first flag false and the second true, offers no Retry.
    EXPECT_FALSE(HomeView::status(S::idle, false, true, F::none).showsRetry);
}

TEST_F(HomeViewTest, CopiedLastsFromTheNewestTranscriptAndRestartsOnANewerOne)
{
    // A kept transcript before the first dictation lets that dictation give Copied.
    recents->add(u"kept before"_s, RecentTranscriptEngine::openAI, std::nullopt);
    showView();
    ASSERT_TRUE(dictate(u"first"_s));
    EXPECT_TRUE(view->isShowingCopied());
    // Worked timing: the second dictation's 300 ms of speech after these 1000 ms makes it land
    // 1300 ms after the first. 2399 ms later is still inside its 2.4 s, and one more millisecond
    // ends it.
    clock.advance(1000ms);
    ASSERT_TRUE(dictate(u"second"_s)); // 300 ms of speech: it lands 1.3 s after the first
    clock.advance(2399ms);
    EXPECT_EQ(statusText(), u"Copied"_s) << "2.4 s counted from the second transcript";
    clock.advance(1ms);
    settle();
    EXPECT_EQ(statusText(), u"Ready"_s);
    // Only the second transcript's reset task may have slept. The first one's task was replaced
    // and must not still be waiting on the clock.
    EXPECT_EQ(clock.pendingSleeps(), 0) << "the replaced reset task ended early";
}

TEST_F(HomeViewTest, RecordingHidesCopiedAndASilentOneBringsItBack)
{
    recents->add(u"kept before"_s, RecentTranscriptEngine::openAI, std::nullopt);
    showView();
    ASSERT_TRUE(dictate(u"first"_s));
    test::await(manager->startRecording());
    // The steady peak set here makes the recording count as silence, as the empty result of
    // stopAndTranscribe below shows.
    recorder->setSteadyPeak(-80.0f);
    clock.advance(300ms);
    settle();
    EXPECT_EQ(statusText(), u"Recording…"_s);
    EXPECT_EQ(test::await(manager->stopAndTranscribe()), QString()) << "nobody spoke";
    settle();
    // The silent dictation brings back the first transcript's Copied without restarting its time:
    // 300 ms of recording plus 2100 ms reach the 2.4 s counted from the first transcript, so Ready
    // follows.
    EXPECT_EQ(statusText(), u"Copied"_s);
    clock.advance(2100ms);
    settle();
    EXPECT_EQ(statusText(), u"Ready"_s);
}

TEST_F(HomeViewTest, NoCopiedWithoutAnEarlierTranscriptWithHistoryOffOrWithAnError)
{
    showView();
    // With no transcript kept before it, the first one is shown on the card but gives no Copied.
    ASSERT_TRUE(dictate(u"the first ever"_s));
    EXPECT_EQ(statusText(), u"Ready"_s) << "nothing was seen before it";
    EXPECT_EQ(find<TextBlock>(u"transcriptText"_s)->text(), u"the first ever"_s);
    ASSERT_TRUE(dictate(u"the next"_s));
    EXPECT_EQ(statusText(), u"Copied"_s);
    // Lets the second dictation's Copied run out before the failure that follows.
    clock.advance(2400ms);

    cloud.failWith(GenericError(u"offline"_s));
    ASSERT_FALSE(dictate(u"lost"_s));
    // A transcript that arrives while the error stands must not turn the status into Copied.
    recents->add(u"arrives while the error stands"_s, RecentTranscriptEngine::local, std::nullopt);
    settle();
    EXPECT_EQ(statusText(), u"Something went wrong"_s);
    EXPECT_FALSE(view->isShowingCopied());

    cloud.failure = nullptr;
    // With history off the dictation still succeeds, but nothing is kept, so again no Copied.
    recents->setEnabled(false);
    ASSERT_TRUE(dictate(u"not kept"_s));
    EXPECT_EQ(statusText(), u"Ready"_s);
}

TEST_F(HomeViewTest, RetryTranscribesTheKeptRecordingAgain)
{
    showView();
    cloud.failWith(GenericError(u"offline"_s));
    ASSERT_FALSE(dictate(u"retried"_s));
    ASSERT_TRUE(retryShown());

    // A 1 s cloud delay holds the retry in Transcribing long enough to see that status and the
    // hidden Retry before the clock moves on.
    cloud.delay = 1s;
    QTest::mouseClick(find<QPushButton>(u"retryButton"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(statusText(), u"Transcribing…"_s);
    EXPECT_FALSE(retryShown());
    clock.advance(1s);
    settle();
    EXPECT_EQ(statusText(), u"Something went wrong"_s) << "a second failure";
    EXPECT_TRUE(retryShown());

    // Without the failure, the second retry returns the text first dictated, which shows the kept
    // recording was transcribed again.
    cloud.failure = nullptr;
    QTest::mouseClick(find<QPushButton>(u"retryButton"_s), Qt::LeftButton);
    settle();
    clock.advance(1s);
    settle();
    EXPECT_EQ(statusText(), u"Ready"_s);
    ASSERT_TRUE(find<TextBlock>(u"transcriptText"_s));
    EXPECT_EQ(find<TextBlock>(u"transcriptText"_s)->text(), u"retried"_s);
}

TEST_F(HomeViewTest, EmptyStatesFollowHistory)
{
    showView();
    // With nothing kept, the card is hidden and the empty state explains how to make a first
    // transcript.
    EXPECT_FALSE(shown(u"transcriptCard"_s));
    EXPECT_EQ(find<QLabel>(u"emptyTitle"_s)->text(), u"NO RECENT TRANSCRIPT YET"_s);
    EXPECT_EQ(
        find<QLabel>(u"emptyText"_s)->text(),
        u"Hold the fn key, speak, release — your latest transcript will appear here and on the recents page."_s);
    // The recents button is drawn in the tertiary colour while nothing is kept, and in the
    // secondary colour once a transcript exists.
    EXPECT_EQ(find<CircleButton>(u"recentsButton"_s)->symbolColor(), Theme::textTertiary());

    recents->add(u"kept"_s, RecentTranscriptEngine::openAI, std::nullopt);
    settle();
    EXPECT_TRUE(shown(u"transcriptCard"_s));
    EXPECT_EQ(find<CircleButton>(u"recentsButton"_s)->symbolColor(), Theme::textSecondary());

    recents->setEnabled(false);
    settle();
    EXPECT_EQ(find<QLabel>(u"emptyTitle"_s)->text(), u"RECENT TRANSCRIPT IS OFF"_s);
    EXPECT_EQ(find<QLabel>(u"emptyText"_s)->text(),
              u"Turn transcript history back on in Preferences if you want quick access to recent ones."_s);
    // With history off, the recents button still stays enabled, so the recents page can be opened.
    EXPECT_TRUE(find<CircleButton>(u"recentsButton"_s)->isEnabled());
}

// One meta-line case: the locale, how long ago the transcript was kept, its engine and its
// language, then the expected time text, engine name and upper-case language code.
struct MetaCase {
    const char *name;
    QLocale locale;
    std::chrono::milliseconds age;
    RecentTranscriptEngine engine;
    std::optional<QString> language;
    QString time;
    QString engineName;
    QString code; // empty: no language part
};

void PrintTo(const MetaCase &c, std::ostream *out)
{
    *out << c.name;
}

class HomeCardTest : public HomeFixture, public ::testing::WithParamInterface<MetaCase> {};

// The newest transcript only, as plain text, with its time in the user's language.
TEST_P(HomeCardTest, CardShowsTheNewestTranscriptAndItsMetaLine)
{
    const MetaCase &c = GetParam();
    // Sets the default locale in which the card writes the time for this case.
    QLocale::setDefault(c.locale);
    recents->add(u"older"_s, RecentTranscriptEngine::openAI, std::nullopt);
    // Markup and an ampersand in the newest transcript prove it is shown as plain text and not
    // rendered.
    recents->add(u"<b>newest</b> & plain"_s, c.engine, c.language);
    // Advancing after adding makes the transcript this old when the view is built: 2 min gives "2
    // minutes ago" and 26 h gives "yesterday".
    clock.advance(c.age);
    showView();
    auto *text = find<TextBlock>(u"transcriptText"_s);
    EXPECT_EQ(text->text(), u"<b>newest</b> & plain"_s);
    EXPECT_EQ(find<QLabel>(u"transcriptTime"_s)->text(), c.time);
    auto *engine = find<QLabel>(u"transcriptEngine"_s);
    EXPECT_EQ(engine->text(), c.engineName);
    EXPECT_EQ(engine->palette().color(QPalette::WindowText), TranscriptMetaLine::engineColor(c.engine));
    auto *code = find<QLabel>(u"transcriptLanguage"_s);
    EXPECT_EQ(code ? code->text() : QString(), c.code);
    // One dot separates time and engine, and a second appears only when there is a language code.
    EXPECT_EQ(view->findChildren<Dot *>(u"metaDot"_s).size(), c.code.isEmpty() ? 1 : 2);
}

// The German empty-code case shows that an empty language string gives no language part, just as a
// missing one does; "pt-br" is shown upper-cased as "PT-BR".
INSTANTIATE_TEST_SUITE_P(
    Locales, HomeCardTest,
    ::testing::Values(MetaCase{"EnglishMinutesWithCode", QLocale(QLocale::English, QLocale::UnitedStates),
                               2min, RecentTranscriptEngine::openAI, u"de"_s, u"2 minutes ago"_s, u"OpenAI"_s,
                               u"DE"_s},
                      MetaCase{"EnglishYesterdayWithoutCode",
                               QLocale(QLocale::English, QLocale::UnitedStates),
                               26h,
                               RecentTranscriptEngine::local,
                               std::nullopt,
                               u"yesterday"_s,
                               u"Local"_s,
                               {}},
                      MetaCase{"GermanMinutesEmptyCode",
                               QLocale(QLocale::German, QLocale::Germany),
                               2min,
                               RecentTranscriptEngine::local,
                               u""_s,
                               u"vor 2 Minuten"_s,
                               u"Local"_s,
                               {}},
                      MetaCase{"GermanYesterdayWithCode", QLocale(QLocale::German, QLocale::Germany), 26h,
                               RecentTranscriptEngine::openAI, u"pt-br"_s, u"gestern"_s, u"OpenAI"_s,
                               u"PT-BR"_s}),
    [](const ::testing::TestParamInfo<MetaCase> &c) { return std::string(c.param.name); });

TEST_F(HomeViewTest, ALongTranscriptScrollsInsideTheCard)
{
    // 80 repeats of a 32-character sentence make 2560 characters, far more than the card can show
    // at once.
    recents->add(QString(u"A long transcript that goes on. "_s).repeated(80), RecentTranscriptEngine::openAI,
                 std::nullopt);
    showView();
    QWidget *body = find(u"transcriptBody"_s);
    EXPECT_LE(body->height(), 300);
    // The body takes what the status and the footer leave of the window's fixed height.
    QWidget *footer = find(u"preferencesButton"_s);
    // The body's bottom edge, mapped into view coordinates, must not pass the top of the
    // Preferences button.
    EXPECT_LE(body->mapTo(view.get(), QPoint(0, body->height())).y(),
              footer->mapTo(view.get(), QPoint()).y());
    auto *scroll = find<QScrollArea>(u"transcriptScroll"_s);
    // A positive scroll maximum shows that the text overflows its viewport and scrolls inside the
    // card, instead of growing the card.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

// The spaces above and below the status keep their least heights (48 and 34, with the hero's
// own margins of 12 and 8) whatever the section below shows: the orb stays in one place, the
// status and "Retry" keep their distance from the card, and the card's body takes what is left.
TEST_F(HomeViewTest, TheStatusKeepsItsPlaceAndSpacesWhateverTheTranscript)
{
    struct Case {
        const char *name;
        QString transcript;
        bool failed;
    };
    const QString line = u"A sentence that fills most of one line of the card. "_s;
    // Cases run in order through one fixture: empty, short, medium and overlong transcripts, then
    // the two failed ones.
    const Case cases[] = {
        {"no transcript", QString(), false},        {"one line", u"Short."_s, false},
        {"three lines", line.repeated(3), false},   {"far too long", line.repeated(60), false},
        {"no transcript, failed", QString(), true}, {"three lines, failed", line.repeated(3), true},
    };
    // Set by the first case; every later case must put the orb at the same y.
    std::optional<int> orbTop;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store, so the card holds only that case's transcript.
        recents->clear();
        if (!c.transcript.isEmpty())
            recents->add(c.transcript, RecentTranscriptEngine::openAI, std::nullopt);
        // The failed cases come last: the engine keeps its error.
        if (c.failed) {
            cloud.failWith(GenericError(u"offline"_s));
            ASSERT_FALSE(dictate(u"lost"_s));
            cloud.failure = nullptr;
        }
        // The view is rebuilt for each case, so its layout is measured fresh.
        showView();
        ASSERT_EQ(retryShown(), c.failed);
        const auto top = [&](const QString &name) { return find(name)->mapTo(view.get(), QPoint()).y(); };
        const auto bottom = [&](const QString &name) {
            QWidget *widget = find(name);
            return widget->mapTo(view.get(), QPoint(0, widget->height())).y();
        };
        const bool card = !c.transcript.isEmpty();
        const int orb = top(u"statusOrb"_s);
        // The orb's top lies at least 60 px below the recents button: the 48 px space plus the
        // hero's 12 px margin.
        EXPECT_GE(orb - bottom(u"recentsButton"_s), 48 + 12);
        if (!orbTop)
            orbTop = orb;
        EXPECT_EQ(orb, *orbTop) << "the orb does not move";
        // The hero ends at the Retry button when it is shown, and otherwise at the status text.
        const int heroEnd = bottom(c.failed ? u"retryButton"_s : u"statusText"_s);
        const int section = top(card ? u"transcriptCard"_s : u"emptyTranscriptState"_s);
        // At least 42 px lie between the hero and the card or the empty state: the 34 px space
        // plus the hero's 8 px margin.
        EXPECT_GE(section - heroEnd, 8 + 34);
        if (card) {
            // Even with 60 lines of text, the body keeps at least 80 px and ends at least 10 px
            // above the footer button.
            EXPECT_GE(find(u"transcriptBody"_s)->height(), 80);
            EXPECT_LE(bottom(u"transcriptBody"_s) + 10, top(u"preferencesButton"_s));
        }
    }
}

// The buttons of the main page and the recents page, round ones and bordered ones, show where
// the keyboard focus is: a ring that stands out from what it covers at 3 : 1.
TEST_F(HomeViewTest, ButtonsShowTheKeyboardFocus)
{
    // One kept transcript gives the main page its copy button and the recents page one row copy
    // button.
    recents->add(u"one"_s, RecentTranscriptEngine::openAI, std::nullopt);
    showView();
    for (const QString &name : {u"recentsButton"_s, u"copyButton"_s, u"preferencesButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        // Each button is measured against the window background, and the focus must change at
        // least 100 pixels as the helper counts them.
        EXPECT_GE(pixelsChangedByFocus(find(name), Theme::background()), 100);
    }
    // The recents page is shown and settled, so its back, trash and row copy buttons exist for the
    // second loop.
    view->showRecents();
    settle();
    for (const QString &name : {u"backButton"_s, u"trashButton"_s, u"rowCopyButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_GE(pixelsChangedByFocus(find(name), Theme::background()), 100);
    }
}

// A run of characters wider than the card (a URL, a long number) wraps inside the card instead
// of running past its edge, where it could not be read.
TEST_F(HomeViewTest, ALongUnbrokenRunWrapsInsideTheCard)
{
    // Three texts: a URL ending in 300 letters, a run of 200 digits, and a 120-character word
    // between ordinary words.
    for (const QString &text : {u"https://example.org/"_s + QString(300, u'a'), QString(200, u'7'),
                                u"see "_s + QString(120, u'x') + u" and more"_s}) {
        // Each text is added as the newest and the view is rebuilt, so the card shows only that
        // text.
        recents->add(text, RecentTranscriptEngine::openAI, std::nullopt);
        showView();
        auto *scroll = find<QScrollArea>(u"transcriptScroll"_s);
        auto *shown = find<TextBlock>(u"transcriptText"_s);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), text);
        // The scroll content must be no wider than its viewport, and the text block's right edge
        // must stay inside that viewport.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << qPrintable(text);
        EXPECT_LE(shown->mapTo(scroll->viewport(), QPoint(shown->width(), 0)).x(),
                  scroll->viewport()->width());
        // An ideal width within the block's viewport means no line is wider than the block. A
        // height at least that of the document means every wrapped line is shown.
        EXPECT_LE(shown->document()->idealWidth(), shown->viewport()->width()) << qPrintable(text);
        EXPECT_GE(shown->height(), int(shown->document()->size().height())) << "every line is shown";
    }
}

// The text and the meta line sit on one surface-filled panel: nothing inside the body paints
// the window's background over it.
TEST_F(HomeViewTest, TheCardBodyIsOnePanel)
{
    recents->add(u"Short."_s, RecentTranscriptEngine::openAI, u"en"_s);
    showView();
    QWidget *body = find(u"transcriptBody"_s);
    // The body is grabbed as an image and sampled at three points.
    const QImage image = body->grab().toImage();
    const int inset = 20; // clear of the rounded corners and the edge
    // The points are top right, centre and bottom right, each 20 px in from the edges.
    for (const QPoint &place :
         {QPoint(body->width() - inset, inset), QPoint(body->width() / 2, body->height() / 2),
          QPoint(body->width() - inset, body->height() - inset)})
        EXPECT_EQ(image.pixelColor(place).rgb(), Theme::surface().rgb()) << place.x() << "," << place.y();
}

TEST_F(HomeViewTest, PreferencesButtonAndPages)
{
    showView();
    // The counters of the callbacks given by showView show that Preferences opened preferences
    // once and never onboarding.
    QTest::mouseClick(find<QPushButton>(u"preferencesButton"_s), Qt::LeftButton);
    EXPECT_EQ(preferencesOpened, 1);
    EXPECT_EQ(onboardingShown, 0);

    QTest::mouseClick(find<QAbstractButton>(u"recentsButton"_s), Qt::LeftButton);
    EXPECT_EQ(view->page(), HomeView::Page::recents);
    EXPECT_TRUE(shown(u"recentTranscriptsView"_s));
    QTest::mouseClick(find<QAbstractButton>(u"backButton"_s), Qt::LeftButton);
    EXPECT_EQ(view->page(), HomeView::Page::main);
    settle();
    // On leaving, the recents page goes with a deferred delete, which settle lets run, so none is
    // found.
    EXPECT_EQ(find(u"recentTranscriptsView"_s), nullptr) << "built anew for every visit";
}

// Without a tray the window is the one place to quit: "Quit Wendle" in the footer, by pointer,
// keyboard and Ctrl+Q, offered and withdrawn as the tray goes and comes; with a tray the footer
// holds "Preferences…" alone, as before, and Ctrl+Q does nothing.
TEST_F(HomeViewTest, QuitIsOfferedOnlyWhileAWayToQuitIsGivenAndOffered)
{
    showView();
    // Built without an onQuit callback, the view has no quit button at all. Preferences' geometry
    // here is the reference for later checks.
    EXPECT_EQ(find(u"quitButton"_s), nullptr);
    const QRect preferencesAlone = find(u"preferencesButton"_s)->geometry();

    int quits = 0;
    // Rebuilding with a callback replaces the first view.
    showView([&] { ++quits; });
    auto *quit = find<QPushButton>(u"quitButton"_s);
    ASSERT_NE(quit, nullptr);
    // Ctrl+Q is sent with the window active and the focus on Preferences, so the shortcut is tried
    // from a button other than Quit.
    auto ctrlQ = [&] {
        view->activateWindow();
        QTRY_VERIFY(view->isActiveWindow());
        find(u"preferencesButton"_s)->setFocus();
        QTest::keyClick(view.get(), Qt::Key_Q, Qt::ControlModifier);
    };
    // Until setQuitOffered(true), the button stays hidden and Ctrl+Q does not quit.
    EXPECT_FALSE(quit->isVisibleTo(view.get())) << "not offered until told";
    ctrlQ();
    EXPECT_EQ(quits, 0);

    view->setQuitOffered(true);
    EXPECT_TRUE(quit->isVisibleTo(view.get()));
    EXPECT_EQ(quit->text(), u"Quit Wendle"_s);
    EXPECT_EQ(quit->accessibleName(), u"Quit Wendle"_s);
    settle();
    // Quit appears to the left of Preferences without moving it.
    EXPECT_EQ(find(u"preferencesButton"_s)->geometry(), preferencesAlone) << "Preferences… keeps its place";
    EXPECT_LT(quit->geometry().right(), preferencesAlone.left());

    // A click, Space on the focused button and Ctrl+Q each call onQuit once, counting to 3, and
    // none of them opens preferences.
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(quit->focusPolicy() & Qt::TabFocus);
    quit->setFocus();
    QTest::keyClick(quit, Qt::Key_Space);
    EXPECT_EQ(quits, 2);
    ctrlQ();
    EXPECT_EQ(quits, 3);
    EXPECT_EQ(preferencesOpened, 0);

    // A tray came: withdrawn, shortcut and all.
    view->setQuitOffered(false);
    // Once withdrawn, Ctrl+Q leaves the count at 3.
    EXPECT_FALSE(quit->isVisibleTo(view.get()));
    ctrlQ();
    EXPECT_EQ(quits, 3);
}

TEST_F(HomeViewTest, ATranscriptWhileTheRecentsPageIsShownStillGivesCopied)
{
    recents->add(u"kept before"_s, RecentTranscriptEngine::openAI, std::nullopt);
    showView();
    // The dictation lands while recents is shown. Back on the main page 1000 ms later Copied still
    // shows, and 1400 ms more reach the 2.4 s at which it ends.
    view->showRecents();
    ASSERT_TRUE(dictate(u"while away"_s));
    clock.advance(1000ms);
    view->showMain();
    settle();
    EXPECT_EQ(statusText(), u"Copied"_s);
    clock.advance(1400ms);
    settle();
    EXPECT_EQ(statusText(), u"Ready"_s);
}

TEST_F(HomeViewTest, ClearingOnTheRecentsPageEmptiesTheCardAndTheNextTranscriptGivesNoCopied)
{
    recents->add(u"kept before"_s, RecentTranscriptEngine::openAI, std::nullopt);
    showView();
    view->showRecents();
    settle();
    // Trash clears the store, and back returns to the main page, which shows the empty state.
    QTest::mouseClick(find<QAbstractButton>(u"trashButton"_s), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(u"backButton"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(find<QLabel>(u"emptyTitle"_s)->text(), u"NO RECENT TRANSCRIPT YET"_s);
    ASSERT_TRUE(dictate(u"after clearing"_s));
    // With the store emptied, no earlier transcript exists, so the next dictation gives Ready, not
    // Copied.
    EXPECT_EQ(statusText(), u"Ready"_s);
}

} // namespace
} // namespace wendle::test
