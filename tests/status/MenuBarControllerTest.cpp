/*
 * Tests the tray controller on top of MenuBarFixture, whose controllable clock, recorder, cloud
 * service and tray stand behind the dictation manager. Each test drives the manager into a state,
 * then checks the glyph, its pulse or orbit animation, the menu's items and status line, or the
 * tray icon. A parameterised suite runs a table of engine situations through one shared set of
 * expectations. The other tests cover status-line formatting and escaping, animation timing,
 * shortcuts, quitting, the About window and tray availability. Timers only fire as the fake clock
 * advances, so clock.advance and settle mark where animation frames and engine work take place.
 */
#include "status/MenuBarController.h"

#include "ImageProbe.h"
#include "MenuBarFixture.h"
#include "engine/Settings.h"
#include "engine/WendleError.h"
#include "status/AboutDialog.h"
#include "status/Theme.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using Glyph = MenuBarGlyph::State;

// Declared ahead because WithParamInterface names the parameter type before its definition below.
struct Situation;

class MenuBarSituations : public MenuBarFixture, public ::testing::WithParamInterface<Situation> {
public:
    // Public for the table below, which reaches each situation through the fixture.
    using MenuBarFixture::clock;
    using MenuBarFixture::failTranscription;
    using MenuBarFixture::manager;
    using MenuBarFixture::permission;
    using MenuBarFixture::startRecording;
    using MenuBarFixture::startTranscribing;
};

// One engine situation and everything the tray shows in it.
struct Situation {
    const char *name;
    // Lets gtest print just the situation's name on failure instead of the struct's raw bytes.
    friend void PrintTo(const Situation &situation, std::ostream *out) { *out << situation.name; }
    // Drives the fixture into the situation; the idle row does nothing.
    std::function<void(MenuBarSituations &)> reach;
    Glyph::Kind glyph;
    bool pulsing;
    bool orbiting;
    // Empty: the error line of whatever the engine stored.
    QString status;
    // A function rather than a colour, so the expected colour is computed when the test runs, once
    // QApplication and its palette exist, not when the static table is built.
    std::function<QColor()> dot;
    bool retryEnabled;
    bool cancelEnabled;
};

// Expected idle dot colour: the active palette's placeholder-text colour.
QColor secondaryLabel()
{
    return QApplication::palette().color(QPalette::Active, QPalette::PlaceholderText);
}

// Columns in order: name, how to reach it, glyph kind, pulsing, orbiting, status text, dot colour,
// retry enabled, cancel enabled.
const Situation situations[] = {
    {"idle", [](MenuBarSituations &) {}, Glyph::Kind::idle, false, false, u"Ready"_s, secondaryLabel, false,
     false},
    {"idleWithErrorAndKeptRecording", [](MenuBarSituations &f) { f.failTranscription(); }, Glyph::Kind::error,
     false, false, u"Error · The service is down"_s, [] { return Theme::red(); }, true, false},
    {"idleWithErrorNoRecording",
     [](MenuBarSituations &f) {
         // A denied microphone makes startRecording fail, so an error is stored with no recording
         // kept, and retry stays disabled in this row.
         f.permission->setStatus(MicrophonePermission::Status::denied);
         EXPECT_ANY_THROW(test::await(f.manager->startRecording()));
         // Lets queued notifications of the failure reach the controller before the checks.
         QCoreApplication::processEvents();
     },
     Glyph::Kind::error,
     false,
     false,
     {},
     [] { return Theme::red(); },
     false,
     false},
    {"recording75point9SecondsIn",
     [](MenuBarSituations &f) {
         f.startRecording();
         // Wall time moves on; no pulse frame is owed for it.
         f.clock.setNow(f.clock.now().addMSecs(75900));
     },
     Glyph::Kind::recording, true, false, u"Recording… 1:15"_s, [] { return Theme::accent(); }, false, true},
    {"transcribing", [](MenuBarSituations &f) { f.startTranscribing(); }, Glyph::Kind::transcribing, false,
     true, u"Transcribing…"_s, [] { return Theme::violet(); }, false, false},
};

TEST_P(MenuBarSituations, GlyphAnimationAndMenu)
{
    const Situation &s = GetParam();
    s.reach(*this);
    // Opened after reaching the situation, since an open menu keeps what it showed at opening.
    openMenu();

    EXPECT_EQ(controller->glyph().kind, s.glyph);
    EXPECT_EQ(controller->isPulsing(), s.pulsing);
    EXPECT_EQ(controller->isOrbiting(), s.orbiting);
    // With neither animation running, nothing of the tray may be waiting on the clock.
    if (!s.pulsing && !s.orbiting) {
        EXPECT_EQ(clock.pendingSleeps(), 0) << "no timer of the tray runs";
    }

    const QString status = item(u"status"_s)->text();
    // Rows with an empty status cannot know the exact error message, so only its prefix is
    // checked.
    if (s.status.isEmpty())
        EXPECT_TRUE(status.startsWith(u"Error · "_s)) << qPrintable(status);
    else
        EXPECT_EQ(status, s.status);
    EXPECT_EQ(dotColour(), s.dot());

    // Expected title, shortcut and enabled state per named action; the status row reuses the text
    // read above, so only its shortcut and enabled state are really tested.
    struct Item {
        QString name;
        QString title;
        QKeySequence shortcut;
        bool enabled;
    };
    const Item items[] = {
        {u"showHome"_s, u"Show Wendle"_s, {}, true},
        {u"status"_s, status, {}, false},
        {u"retryLast"_s, u"Retry last"_s, QKeySequence(u"Ctrl+R"_s), s.retryEnabled},
        {u"cancelCurrent"_s, u"Cancel current"_s, QKeySequence(Qt::Key_Escape), s.cancelEnabled},
        {u"preferences"_s, u"Preferences…"_s, QKeySequence(u"Ctrl+,"_s), true},
        {u"about"_s, u"About Wendle"_s, {}, true},
        {u"quit"_s, u"Quit Wendle"_s, QKeySequence(u"Ctrl+Q"_s), true},
    };
    // Separators are recorded as "-" so the order check also covers the grouping.
    QStringList order;
    for (QAction *action : controller->menu().actions())
        order << (action->isSeparator() ? u"-"_s : action->objectName());
    EXPECT_EQ(order,
              QStringList({u"showHome"_s, u"-"_s, u"status"_s, u"-"_s, u"retryLast"_s, u"cancelCurrent"_s,
                           u"-"_s, u"preferences"_s, u"about"_s, u"-"_s, u"quit"_s}));
    for (const Item &expected : items) {
        SCOPED_TRACE(qPrintable(expected.name));
        QAction *action = item(expected.name);
        // ASSERT leaves the whole test, not just this item, if an action is missing.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), expected.title);
        EXPECT_EQ(action->shortcut(), expected.shortcut);
        EXPECT_EQ(action->isEnabled(), expected.enabled);
    }
}

// The row name becomes the test's name suffix, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(EngineSituations, MenuBarSituations, ::testing::ValuesIn(situations),
                         [](const ::testing::TestParamInfo<Situation> &param) {
                             return std::string(param.param.name);
                         });

TEST(MenuBarStatusLine, RecordingTimeIsTruncatedAndNeverNegative)
{
    // A fixed UTC start, so each case's elapsed milliseconds alone set the displayed time.
    const QDateTime start(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        const char *name;
        std::optional<QDateTime> startedAt;
        qint64 elapsedMs;
        QString text;
    };
    // 75900 ms is 75 whole seconds, 1:15; 3723999 ms is 3723 s, 62 min 3 s, shown as 62:03 with no
    // hours field; a negative elapsed time clamps to 0:00; no start time shows no counter.
    const Case cases[] = {
        {"no start time yet", std::nullopt, 0, u"Recording…"_s},
        {"just started", start, 0, u"Recording… 0:00"_s},
        {"75.9 s truncates to 1:15", start, 75900, u"Recording… 1:15"_s},
        {"an hour and more keeps counting minutes", start, 3723999, u"Recording… 62:03"_s},
        {"clock stepped back 5 s", start, -5000, u"Recording… 0:00"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the current time, placed elapsedMs after the start.
        const auto line =
            TrayMenu::statusLine(TrayMenu::EngineState::recording(c.startedAt, start.addMSecs(c.elapsedMs)));
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.dotColor, Theme::accent());
    }
    // The error shows only while idle; the state's own line wins otherwise.
    const ErrorPtr error = std::make_shared<GenericError>(u"boom"_s);
    // An error on a non-idle state must not replace that state's own line.
    TrayMenu::EngineState transcribing = TrayMenu::EngineState::transcribing();
    transcribing.error = error;
    EXPECT_EQ(TrayMenu::statusLine(transcribing).text, u"Transcribing…"_s);
}

TEST(MenuBarStatusLine, OutsideTextIsOneSafeMenuLine)
{
    // Our popup reads "&" as a mnemonic mark; DBusMenu reads "_", and Qt's export turns the
    // label's first "&" into "_" on the way.
    struct Case {
        const char *name;
        QString outside;
        QString widget;
        QString dbusMenu;
    };
    // One character taking two UTF-16 code units.
    const QString surrogatePair = u"\U0001F600"_s;
    // Widget path doubles every ampersand; on the dbusMenu path underscores are doubled and a run
    // of ampersands gains just one, so "Tom & Jerry&" becomes "Tom && Jerry&". Cuts keep
    // menuTextLimit characters, the ellipsis being the last; when the pair would straddle the cut
    // it is dropped whole. Cutting happens first: 200 ampersands become limit - 1 plus an
    // ellipsis, then escaping doubles or extends them.
    const Case cases[] = {
        {"ampersands are no mnemonic", u"Tom & Jerry&"_s, u"Tom && Jerry&&"_s, u"Tom && Jerry&"_s},
        {"underscores are no mnemonic", u"openai_whisper-base & R&D"_s, u"openai_whisper-base && R&&D"_s,
         u"openai__whisper-base && R&D"_s},
        {"line breaks become spaces", u"one\ntwo\r\nthree\rfour\u2028five"_s, u"one two three four five"_s,
         u"one two three four five"_s},
        {"a text at the limit stays whole", QString(TrayMenu::menuTextLimit, u'x'),
         QString(TrayMenu::menuTextLimit, u'x'), QString(TrayMenu::menuTextLimit, u'x')},
        {"a longer one is cut with an ellipsis", QString(500, u'y'),
         QString(TrayMenu::menuTextLimit - 1, u'y') + u'…',
         QString(TrayMenu::menuTextLimit - 1, u'y') + u'…'},
        {"the cut never splits a surrogate pair",
         QString(TrayMenu::menuTextLimit - 2, u'z') + surrogatePair + u"tail"_s,
         QString(TrayMenu::menuTextLimit - 2, u'z') + u'…',
         QString(TrayMenu::menuTextLimit - 2, u'z') + u'…'},
        {"the ellipsis comes before escaping", QString(200, u'&'),
         QString(2 * (TrayMenu::menuTextLimit - 1), u'&') + u'…',
         QString(TrayMenu::menuTextLimit, u'&') + u'…'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayMenu::menuText(c.outside, TrayMenu::TextPath::widget), c.widget);
        EXPECT_EQ(TrayMenu::menuText(c.outside, TrayMenu::TextPath::dbusMenu), c.dbusMenu);
    }
}

TEST_F(MenuBarFixture, ServiceMessageInTheStatusLineIsEscapedJoinedAndElided)
{
    startRecording();
    // One message exercises escaping, line joining and elision together.
    cloud.failWith(GenericError(u"Rate & quota\nexceeded: "_s + QString(500, u'a')));
    // Some recording time so there is audio to send.
    clock.advance(300ms);
    EXPECT_ANY_THROW(test::await(manager->stopAndTranscribe()));
    // Lets the stored failure reach the controller before the menu reads it.
    settle();
    openMenu();
    const QString text = item(u"status"_s)->text();
    EXPECT_TRUE(text.startsWith(u"Error · Rate && quota exceeded: aaa"_s)) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(u"a…"_s));
    EXPECT_FALSE(text.contains(u'\n'));
    // Cut to menuTextLimit characters including the ellipsis, then the one ampersand is doubled,
    // adding one.
    EXPECT_EQ(text.size(), TrayMenu::menuTextLimit + 1) << "one escaped ampersand";

    // The whole message is in the item's tooltip and the tray's.
    const QString whole = u"Error · Rate & quota\nexceeded: "_s + QString(500, u'a');
    // Tooltips carry the raw message, unescaped, unjoined and uncut; the tray's adds the app name
    // on its own line.
    EXPECT_EQ(item(u"status"_s)->toolTip(), whole);
    EXPECT_EQ(controller->statusItem()->toolTip(), u"Wendle\n"_s + whole);
    EXPECT_TRUE(controller->menu().toolTipsVisible());
}

// The status line is a label: drawn in the text colour like the items that act, unlike the
// disabled ones, though it does nothing when chosen.
TEST_F(MenuBarFixture, StatusLineIsDrawnInTheTextColour)
{
    openMenu();
    QMenu &menu = controller->menu();
    // Lays the menu out so actionGeometry and grab reflect real sizes.
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    // Background sampled 2 px in from the left on the status row's centre line.
    const QColor background = image.pixelColor(2, menu.actionGeometry(item(u"status"_s)).center().y());
    // The strongest contrast of a row's text against the menu.
    auto textContrast = [&](const QString &name) {
        // Inset 24 px on the left and 2 px elsewhere to skip the row's leading column and edges.
        const QRect row = menu.actionGeometry(item(name)).adjusted(24, 2, -2, -2);
        // Starts at 1, the ratio of a colour with itself, so a blank row scores 1.
        double best = 1;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
        return best;
    };
    const double status = textContrast(u"status"_s);
    // 4.5:1 is the WCAG AA minimum for normal text.
    EXPECT_GE(status, 4.5);
    EXPECT_NEAR(status, textContrast(u"showHome"_s), 0.5);
    // Retry is disabled when idle without an error, so its row is the greyed reference.
    EXPECT_LT(textContrast(u"retryLast"_s), status) << "disabled items stay greyed";
    EXPECT_FALSE(item(u"status"_s)->isEnabled());
}

TEST_F(MenuBarFixture, OrbitStepsThirtyDegreesAndEndsWithTranscribing)
{
    std::vector<double> angles;
    // Only transcribing glyphs are logged, so the idle glyph at the end adds no entry.
    QObject::connect(controller.get(), &MenuBarController::iconChanged, [&] {
        if (controller->glyph().kind == Glyph::Kind::transcribing)
            angles.push_back(controller->glyph().satelliteAngleDegrees);
    });
    startTranscribing(2s);
    // A change is applied twice (before and after tracking is armed again): keep the last.
    ASSERT_FALSE(angles.empty());
    // Drops all but the last recorded start angle.
    angles.erase(angles.begin(), angles.end() - 1);
    EXPECT_EQ(angles, std::vector<double>{-90});

    // Rounded up so at least two whole steps pass even when the interval is not a whole number of
    // milliseconds.
    const auto twoSteps =
        std::chrono::ceil<std::chrono::milliseconds>(2 * MenuBarController::orbitStepInterval);
    // One turn takes 1.4 s: twelve steps.
    clock.advance(1400ms);
    // The start angle plus twelve steps.
    EXPECT_EQ(angles.size(), 13u);
    clock.advance(twoSteps);
    // After two more steps: fifteen angles, -90 up to 330.
    const std::vector<double> expected{-90, -60, -30, 0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330};
    ASSERT_GE(angles.size(), expected.size());
    EXPECT_EQ(std::vector<double>(angles.begin(), angles.begin() + 15), expected);

    // The angle is reduced before each step: 330, 360, then 30, never 390.
    clock.advance(twoSteps);
    EXPECT_EQ(std::vector<double>(angles.begin() + 15, angles.begin() + 17), (std::vector<double>{360, 30}));

    // The transcription ends (2 s after it began): the orbit stops with it.
    clock.advance(2s);
    settle();
    EXPECT_EQ(manager->state(), DictationState::idle);
    EXPECT_FALSE(controller->isOrbiting());
    EXPECT_EQ(controller->glyph(), Glyph::idle());
    // Nothing of the orbit waits on the clock, and 3 s more adds no angle.
    EXPECT_EQ(clock.pendingSleeps(), 0);
    const size_t steps = angles.size();
    clock.advance(3s);
    EXPECT_EQ(angles.size(), steps);
}

TEST_F(MenuBarFixture, PulseStepsFollowTheEasedOpacityAndStopWithTheRecording)
{
    std::vector<double> opacities;
    std::vector<double> seconds;
    QObject::connect(controller.get(), &MenuBarController::iconChanged, [&] {
        // Each icon change logs the opacity and the monotonic time it happened at.
        opacities.push_back(controller->glyphOpacity());
        seconds.push_back(std::chrono::duration<double>(clock.monotonic()).count());
    });
    startRecording();
    EXPECT_EQ(controller->glyph(), Glyph::recording());
    EXPECT_EQ(controller->glyphOpacity(), 1.0) << "the pulse starts from full opacity";
    // Drops the start so index 0 is the first pulse step.
    opacities.clear();
    seconds.clear();
    const double start = std::chrono::duration<double>(clock.monotonic()).count();

    // Two cycles of 1.2 s: down to 0.4 in seven even steps and back, twice.
    constexpr int levels = MenuBarController::pulseLevels;
    clock.advance(2400ms);
    // Two cycles of two halves, each half pulseLevels steps.
    ASSERT_EQ(opacities.size(), size_t(4 * levels));
    // Each step changes opacity by 0.6 / levels, so the bottom level is 0.4.
    const double step = 0.6 / levels;
    for (size_t k = 0; k < opacities.size(); ++k) {
        const size_t inCycle = k % (2 * levels);
        // Down through levels 1..levels, then back: with levels 7, k 0 gives 1, k 6 gives 7 (0.4),
        // k 7 gives 6, k 13 gives 0 (1.0).
        const double level = inCycle < levels ? double(inCycle + 1) : double(2 * levels - inCycle - 1);
        EXPECT_NEAR(opacities[k], 1.0 - step * level, 1e-9) << k;
        // Handed over as the eased opacity reaches halfway to the new level, never early.
        const double eased = MenuBarController::pulseOpacity(seconds[k] - start);
        // The eased curve at each change time sits midway between the previous and new levels; the
        // first step compares with 1.0.
        EXPECT_NEAR(eased, (opacities[k] + (k ? opacities[k - 1] : 1.0)) / 2, 0.02) << k;
    }
    EXPECT_NEAR(opacities[levels - 1], 0.4, 1e-9) << "lowest around 0.6 s";
    EXPECT_NEAR(opacities[2 * levels - 1], 1.0, 1e-9) << "back to full before 1.2 s";
    // Eased: the steps come slowly at the ends of each half and fast in its middle.
    EXPECT_GT(seconds[1] - seconds[0], 1.5 * (seconds[levels / 2 + 1] - seconds[levels / 2]));

    // Cancels through the menu action, as a user would.
    item(u"cancelCurrent"_s)->trigger();
    settle();
    EXPECT_EQ(manager->state(), DictationState::idle);
    EXPECT_FALSE(controller->isPulsing());
    EXPECT_EQ(controller->glyph(), Glyph::idle());
    EXPECT_EQ(controller->glyphOpacity(), 1.0);
    EXPECT_EQ(clock.pendingSleeps(), 0);
    opacities.clear();
    clock.advance(2s);
    // No icon change follows after the recording stops.
    EXPECT_TRUE(opacities.empty());
}

// The tray goes while its pulse or orbit waits for the next frame: the ticker ends with it.
TEST_F(MenuBarFixture, ItsAnimationsEndWithIt)
{
    struct Case {
        const char *name;
        std::function<void()> reach;
    };
    const Case cases[] = {
        {"pulse", [&] { startRecording(); }},
        {"orbit", [&] { startTranscribing(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        // The recorder's meter while it records, the slow cloud while it transcribes.
        const int engineSleeps = int(manager->state() != DictationState::idle);
        // Strictly more: the tray's animation holds at least one sleep of its own.
        ASSERT_GT(clock.unfinishedSleeps(), engineSleeps);
        // Destroying the controller must finish its pending animation sleep, leaving only the
        // engine's.
        controller.reset();
        EXPECT_EQ(clock.unfinishedSleeps(), engineSleeps);
        // A fresh controller for the next case and for the fixture's teardown.
        controller = std::make_unique<MenuBarController>();
        settle();
    }
}

TEST_F(MenuBarFixture, OpenMenuStandsStillWhileTheEngineMovesOn)
{
    startRecording();
    // 75.9 s of wall time, shown truncated as 1:15 when the menu opens.
    clock.setNow(clock.now().addMSecs(75900));
    openMenu();
    EXPECT_EQ(item(u"status"_s)->text(), u"Recording… 1:15"_s);
    clock.setNow(clock.now().addSecs(10));
    // Cancelling from the open menu moves the engine while the menu stays open.
    item(u"cancelCurrent"_s)->trigger();
    settle();
    EXPECT_EQ(controller->glyph(), Glyph::idle()) << "the glyph follows at once";
    EXPECT_EQ(item(u"status"_s)->text(), u"Recording… 1:15"_s) << "the open menu does not change";
    EXPECT_TRUE(item(u"cancelCurrent"_s)->isEnabled());
    closeMenu();

    // Closed, the menu follows the engine for hosts that show it without asking first; it
    // has no moment of opening to time a recording from.
    startRecording();
    // Closed, the status line shows no counter, having no opening time to count from.
    EXPECT_EQ(item(u"status"_s)->text(), u"Recording…"_s);
    EXPECT_TRUE(item(u"cancelCurrent"_s)->isEnabled());
    clock.setNow(clock.now().addSecs(7));
    openMenu();
    // Timed from the moment of opening: 7 s after this recording began.
    EXPECT_EQ(item(u"status"_s)->text(), u"Recording… 0:07"_s);
}

TEST_F(MenuBarFixture, RetryLastStartsTheRetryAndTheOrbit)
{
    failTranscription();
    openMenu();
    ASSERT_TRUE(item(u"retryLast"_s)->isEnabled());
    // The retry takes 1 s so the orbit can be seen midway.
    cloud.delay = 1s;
    item(u"retryLast"_s)->trigger();
    settle();
    EXPECT_EQ(manager->state(), DictationState::transcribing);
    EXPECT_TRUE(controller->isOrbiting());
    // The orbit starts at -90 degrees.
    EXPECT_EQ(controller->glyph(), Glyph::transcribing(-90));
    clock.advance(1s);
    settle();
    EXPECT_EQ(manager->state(), DictationState::idle);
    EXPECT_FALSE(manager->error());
    EXPECT_EQ(controller->glyph(), Glyph::idle());
    // The failed upload and the retry.
    EXPECT_EQ(cloud.files.size(), 2u);
}

TEST_F(MenuBarFixture, RetryWithNothingToRetryIsSilent)
{
    // No recording exists yet, so there is nothing to retry.
    item(u"retryLast"_s)->trigger();
    settle();
    EXPECT_FALSE(manager->error()) << "the engine's nothing-to-retry is dropped, not stored";
    EXPECT_EQ(controller->glyph(), Glyph::idle());
}

TEST_F(MenuBarFixture, CallbacksAreOptional)
{
    // Triggers before any callback is set must do nothing; only later ones count.
    item(u"showHome"_s)->trigger();
    item(u"preferences"_s)->trigger();
    int home = 0;
    int preferences = 0;
    controller->onOpenHome = [&] { ++home; };
    controller->onOpenPreferences = [&] { ++preferences; };
    item(u"showHome"_s)->trigger();
    item(u"preferences"_s)->trigger();
    item(u"preferences"_s)->trigger();
    EXPECT_EQ(home, 1);
    EXPECT_EQ(preferences, 2);
}

TEST_F(MenuBarFixture, QuitStopsARunningRecordingFirst)
{
    int terminated = 0;
    // Checks the recorder at the moment terminate runs, proving it stopped first.
    controller->terminate = [&] {
        EXPECT_FALSE(recorder->isRecording());
        ++terminated;
    };
    startRecording();
    // The recording's file exists while capturing; quitting must remove it.
    const QString file = manager->currentFileURL()->toLocalFile();
    ASSERT_TRUE(QFile::exists(file));
    item(u"quit"_s)->trigger();
    EXPECT_FALSE(recorder->isRecording()) << "no capture stream stays open";
    EXPECT_FALSE(QFile::exists(file)) << "no half-written file is left";
    EXPECT_EQ(manager->state(), DictationState::idle);
    EXPECT_EQ(terminated, 1);
}

TEST_F(MenuBarFixture, ShortcutsActWhileOurMenuIsOpen)
{
    QMenu &menu = controller->menu();
    struct Case {
        const char *name;
        std::function<void()> reach;
        QKeyCombination key;
        std::function<bool()> acted;
    };
    int preferences = 0;
    controller->onOpenPreferences = [&] { ++preferences; };
    // The cases share one fixture, so the second Escape case still sees the first case's single
    // stop and no new one.
    const Case cases[] = {
        {"Escape cancels a recording", [&] { startRecording(); }, QKeyCombination(Qt::Key_Escape),
         [&] { return manager->state() == DictationState::idle && recorder->stopCount() == 1; }},
        {"Escape without a recording only closes", [] {}, QKeyCombination(Qt::Key_Escape),
         [&] { return manager->state() == DictationState::idle && recorder->stopCount() == 1; }},
        {"Ctrl+R retries", [&] { failTranscription(); }, QKeyCombination(Qt::ControlModifier, Qt::Key_R),
         [&] {
             // Ctrl+R sends a second upload and clears the error.
             return manager->state() == DictationState::idle && !manager->error() && cloud.files.size() == 2;
         }},
        {"Ctrl+, opens the preferences", [] {}, QKeyCombination(Qt::ControlModifier, Qt::Key_Comma),
         [&] { return preferences == 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        menu.popup(QPoint(100, 100));
        // Waits until the menu is shown so the key event reaches it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QTest::keyClick(&menu, c.key.key(), c.key.keyboardModifiers());
        EXPECT_TRUE(spinUntil([&] { return !menu.isVisible(); }));
        // The action may complete after the menu closes, so it is polled for separately.
        EXPECT_TRUE(spinUntil(c.acted));
    }
}

TEST_F(MenuBarFixture, AboutShowsNameVersionAndCreditsOnce)
{
    controller->openAbout();
    AboutDialog *about = controller->aboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->findChild<QLabel *>(u"aboutName"_s)->text(), u"Wendle"_s);
    EXPECT_EQ(about->findChild<QLabel *>(u"aboutVersion"_s)->text(), u"Version "_s + AboutDialog::version());
    // Non-empty, so the label holds more than "Version ".
    EXPECT_FALSE(AboutDialog::version().isEmpty());
    EXPECT_TRUE(about->findChild<QLabel *>(u"aboutCredits"_s)->text().contains(u"whisper.cpp"_s));
    about->close();
    item(u"about"_s)->trigger();
    // Reopening through the menu returns the same dialog object.
    EXPECT_EQ(controller->aboutDialog(), about) << "the same window comes back";
    EXPECT_TRUE(about->isVisible());
}

TEST_F(MenuBarFixture, TrayItemShowsTheGlyphAndTooltip)
{
    EXPECT_EQ(controller->statusItem()->toolTip(), u"Wendle"_s);
    EXPECT_EQ(controller->statusItem()->contextMenu(), &controller->menu());
    const QImage shown = controller->statusItem()->icon().pixmap(QSize(22, 22)).toImage();
    const QImage glyph = MenuBarGlyph::icon(Glyph::idle()).pixmap(QSize(22, 22)).toImage();
    // Formats are unified before comparing pixels at 22×22.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), glyph.convertToFormat(QImage::Format_ARGB32));
}

// No tray icon is made, nor Qt asked anything of trays, until the desktop shows a tray: the
// item then comes with the glyph and tooltip of the moment, and whether it is shown follows the
// tray's going and coming, with the same icon.
TEST_F(MenuBarFixture, TheIconIsMadeOnceATrayComesAndFollowsItsComingAndGoing)
{
    // Rebuilt with no tray present, so the constructor sees none.
    controller.reset();
    tray.set(false, false);
    controller = std::make_unique<MenuBarController>();
    QList<bool> shownChanges;
    QObject::connect(controller.get(), &MenuBarController::shownInTrayChanged,
                     [&](bool shown) { shownChanges << shown; });
    EXPECT_EQ(controller->statusItem(), nullptr);
    EXPECT_FALSE(controller->isShownInTray());
    // The glyph follows the engine even with no icon to show it.
    failTranscription();
    EXPECT_EQ(controller->glyph(), Glyph::error());

    // When the tray appears, the icon is made with the current error glyph.
    tray.set(true, true);
    QSystemTrayIcon *icon = controller->statusItem();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_TRUE(icon->toolTip().startsWith(u"Wendle\n"_s)) << qPrintable(icon->toolTip());
    const QImage shown = icon->icon().pixmap(QSize(22, 22)).toImage();
    const QImage error = MenuBarGlyph::icon(Glyph::error()).pixmap(QSize(22, 22)).toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), error.convertToFormat(QImage::Format_ARGB32));

    tray.set(false, false);
    tray.set(true, true);
    EXPECT_EQ(controller->statusItem(), icon) << "made once";
    // Shown on arrival, hidden when the tray goes, shown again on its return.
    EXPECT_EQ(shownChanges, (QList<bool>{true, false, true}));
}

} // namespace
