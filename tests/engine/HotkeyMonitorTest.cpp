/*
 * Tests the hold-key monitor over a fake key-event source that it reaches only through the
 * monitor, which owns it. Each test drives presses, releases, device changes or lost events on the
 * fake, then drains the event loop so the monitor handles them. It then checks the monitor's
 * counters, its permission and the calls it made to the start and end handlers. The fixture's fake
 * clock sets the hold times, and its scoped settings supply the holdKey setting, which the monitor
 * also reads again while it runs. Warnings are caught by log captures on the settings and platform
 * categories.
 */
#include "engine/HotkeyMonitor.h"

#include "core/Logging.h"
#include "support/FakeClock.h"
#include "support/FakeKeyEventSource.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace wendle;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::FakeKeyEventSource;

namespace {

// The monitor's own logic, over keyboards the test decides on; how keyboards are read is the
// evdev source's test.
class HotkeyMonitorTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the clock and the scoped settings already exist
    // when the body makes the monitor.
    HotkeyMonitorTest()
    {
        // A raw pointer is kept before ownership moves into the monitor, and it stays valid for as
        // long as the monitor lives.
        auto owned = std::make_unique<FakeKeyEventSource>();
        source = owned.get();
        monitor = std::make_unique<HotkeyMonitor>(std::move(owned));
        // Both handlers append to one vector, so it records their order as well: a 1500 ms hold
        // gives {-1.0, 1.5}.
        monitor->setOnHoldStarted([this] { calls.push_back(-1.0); });
        monitor->setOnHoldEnded([this](double seconds) { calls.push_back(seconds); });
    }

    // Members are destroyed in reverse order, so the monitor goes before the settings and the
    // clock.
    test::FakeClock clock;
    test::ScopedDefaults defaults;
    // Not owned: it points at the source held by the monitor.
    FakeKeyEventSource *source;
    std::unique_ptr<HotkeyMonitor> monitor;
    std::vector<double> calls; // -1 for a hold start, else an end's duration
};

} // namespace

TEST_F(HotkeyMonitorTest, PressAndReleaseMakeOneHoldTimedOnTheMainThread)
{
    monitor->start();
    EXPECT_TRUE(monitor->isStarted());
    EXPECT_EQ(monitor->permission(), HotkeyPermission::granted);

    // The press is only queued for the main thread, so nothing changes until drainEvents runs the
    // handling step.
    source->press();
    EXPECT_FALSE(monitor->isHolding()) << "handled in a step of its own, after the source returns";
    test::drainEvents();
    ASSERT_TRUE(monitor->isHolding());
    // The clock does not move between the press and the drain, so the hold's start equals now.
    const QDateTime pressedAt = clock.now();
    EXPECT_EQ(monitor->holdStartedAt(), pressedAt);
    // Advancing 1500 ms between the handled press and release gives 1.5 seconds, both in the end
    // handler's argument and in lastHoldDuration.
    clock.advance(1500ms);
    source->release();
    test::drainEvents();
    EXPECT_FALSE(monitor->isHolding());

    EXPECT_EQ(calls, (std::vector<double>{-1.0, 1.5}));
    EXPECT_EQ(monitor->pressCount(), 1);
    EXPECT_EQ(monitor->releaseCount(), 1);
    EXPECT_EQ(monitor->lastHoldDuration(), 1.5);
    EXPECT_EQ(monitor->holdStartedAt(), pressedAt) << "kept after the release";

    // One second later a second press is handled, and it replaces the start that the release kept.
    clock.advance(1000ms);
    source->press();
    test::drainEvents();
    EXPECT_EQ(monitor->holdStartedAt(), clock.now()) << "a new press overwrites it";
}

// Changes reported by the source become holds in the order they came; a report that changes
// nothing for the monitor is no hold.
TEST_F(HotkeyMonitorTest, ReportedChangesMakeHoldsInOrder)
{
    // In reports, true is a press and false a release, fed to the fake in order before a single
    // drain.
    struct Case {
        const char *name;
        std::vector<bool> reports;
        std::vector<double> calls;
    };
    // The clock never moves here, so every end reports 0.0. In "press while held" the second press
    // changes nothing, so there is one start and one end.
    const std::vector<Case> cases = {
        {"press and release", {true, false}, {-1.0, 0.0}},
        {"release while idle", {false}, {}},
        {"press while held", {true, true, false}, {-1.0, 0.0}},
        {"two holds before the first is handled", {true, false, true, false}, {-1.0, 0.0, -1.0, 0.0}},
    };
    monitor->start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only calls is cleared, while the monitor carries over from case to case, so each case
        // must leave it idle, as the check below requires.
        calls.clear();
        for (bool down : c.reports)
            down ? source->press() : source->release();
        test::drainEvents();
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(monitor->isHolding());
    }
}

TEST_F(HotkeyMonitorTest, ASecondStartDoesNothingAndAHoldNeedsNoStartHandler)
{
    // An empty handler replaces the fixture's start handler, and the press must still start a hold
    // and record its time.
    monitor->setOnHoldStarted({});
    monitor->start();
    monitor->start();
    // opens counts how often the source was opened, so 1 shows that the second start did nothing.
    EXPECT_EQ(source->opens, 1);
    source->press();
    test::drainEvents();
    EXPECT_TRUE(monitor->isHolding());
    EXPECT_EQ(monitor->pressCount(), 1);
    EXPECT_TRUE(monitor->holdStartedAt().has_value());
}

TEST_F(HotkeyMonitorTest, NoReadableKeyboardAtStartThenOneAppears)
{
    // With no readable keyboard and access denied, the start fails and the permission reads
    // denied.
    source->keyboardReadable = false;
    source->access = KeyEventSource::Access::denied;
    monitor->start();
    EXPECT_FALSE(monitor->isStarted());
    EXPECT_EQ(monitor->permission(), HotkeyPermission::denied);

    source->keyboardReadable = true;
    source->access = KeyEventSource::Access::granted;
    // A device change makes the monitor try to start again, which now succeeds with granted
    // permission.
    source->changeDevices();
    test::drainEvents();
    EXPECT_TRUE(monitor->isStarted());
    EXPECT_EQ(monitor->permission(), HotkeyPermission::granted);
    source->press();
    test::drainEvents();
    EXPECT_EQ(calls, (std::vector<double>{-1.0}));
}

TEST_F(HotkeyMonitorTest, LostEventsAreCounted)
{
    monitor->start();
    // Each loss is counted once after the drain, giving 2, and neither makes a hold.
    source->loseEvents();
    source->loseEvents();
    test::drainEvents();
    EXPECT_EQ(monitor->tapDisabledCount(), 2);
    EXPECT_FALSE(monitor->isHolding());
}

// Many laptops never pass fn on: the settings file can name another key to hold. A name the
// source does not know leaves fn, and is said once however often the monitor starts again.
TEST_F(HotkeyMonitorTest, TheHoldKeySettingNamesTheKeyToHold)
{
    // stored is the holdKey value, or an invalid QVariant for an absent one. asked is the name the
    // monitor requests from the source, held is the key the fake ends up using, and warnings is
    // the number of settings warnings.
    struct Case {
        const char *name;
        QVariant stored;
        QString asked;
        QString held;
        int warnings;
    };
    const std::vector<Case> cases = {
        {"absent", QVariant(), u"KEY_FN"_s, u"KEY_FN"_s, 0},
        {"another key", u"KEY_RIGHTCTRL"_s, u"KEY_RIGHTCTRL"_s, u"KEY_RIGHTCTRL"_s, 0},
        {"surrounded by blanks", u" KEY_CAPSLOCK\n"_s, u"KEY_CAPSLOCK"_s, u"KEY_CAPSLOCK"_s, 0},
        {"only blanks", u" \t"_s, u"KEY_FN"_s, u"KEY_FN"_s, 0},
        {"not a string", QVariant(qint64(97)), u"KEY_FN"_s, u"KEY_FN"_s, 0},
        {"no such key", u"KEY_NO_SUCH_KEY"_s, u"KEY_NO_SUCH_KEY"_s, u"KEY_FN"_s, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid QVariant means the setting is removed rather than stored.
        if (c.stored.isValid())
            defaults->set(QStringLiteral("holdKey"), c.stored);
        else
            defaults->remove(QStringLiteral("holdKey"));
        // The capture is made per case, so each case counts only its own warnings.
        test::LogCapture warnings(lcSettings(), test::LogCapture::Levels::warnings);
        auto owned = std::make_unique<FakeKeyEventSource>();
        FakeKeyEventSource *fake = owned.get();
        // No readable keyboard makes the first start fail, so the device change below retries it
        // and each case expects two identical requests.
        fake->keyboardReadable = false;
        // Each case uses a fresh monitor on its own fake, so holdKeyRequests starts empty.
        HotkeyMonitor keyed(std::move(owned));
        keyed.start();
        fake->changeDevices(); // the start is tried again when a device changes
        test::drainEvents();
        EXPECT_EQ(fake->holdKeyRequests, (QStringList{c.asked, c.asked}));
        EXPECT_EQ(fake->holdKeyName(), c.held);
        EXPECT_EQ(warnings.lines().size(), c.warnings) << qPrintable(warnings.lines().join(u'\n'));
    }
}

TEST_F(HotkeyMonitorTest, KeyboardsWithoutTheHoldKeyAreNoDenialAndAreReportedOnce)
{
    test::LogCapture warnings(lcPlatform(), test::LogCapture::Levels::warnings);
    // Keyboards are readable but none reports the hold key. That is still a started monitor with
    // granted permission.
    source->reportsHoldKey = false;
    monitor->start();
    EXPECT_TRUE(monitor->isStarted());
    EXPECT_EQ(monitor->permission(), HotkeyPermission::granted);

    // Two more device changes, yet only one warning in all, and it names both the key and the
    // holdKey setting.
    source->changeDevices();
    source->changeDevices();
    test::drainEvents();
    ASSERT_EQ(warnings.lines().size(), 1) << qPrintable(warnings.lines().join(u'\n'));
    EXPECT_TRUE(warnings.lines().constFirst().contains(
        QStringLiteral("KEY_FN is reported by no keyboard that can be read")));
    EXPECT_TRUE(warnings.lines().constFirst().contains(QStringLiteral("\"holdKey\"")));
}

// The settings file is read again when it is edited: the key named there is held at once, and
// keyboards that do not report it are said again, for the new key.
TEST_F(HotkeyMonitorTest, AHoldKeyChangedWhileRunningIsHeldAtOnce)
{
    monitor->start();
    // The requests made by the start are cleared, so only the one caused by the setting change is
    // seen.
    source->holdKeyRequests.clear();
    // Setting holdKey alone makes the monitor ask for the new key, with no restart or drain.
    defaults->set(QStringLiteral("holdKey"), u"KEY_RIGHTCTRL"_s);
    EXPECT_EQ(source->holdKeyRequests, QStringList{u"KEY_RIGHTCTRL"_s});
    EXPECT_EQ(source->holdKeyName(), u"KEY_RIGHTCTRL"_s);

    test::LogCapture warnings(lcPlatform(), test::LogCapture::Levels::warnings);
    // With no keyboard reporting keys from now on, the next change of the setting logs one warning
    // naming the new key.
    source->reportsHoldKey = false;
    defaults->set(QStringLiteral("holdKey"), u"KEY_CAPSLOCK"_s);
    ASSERT_EQ(warnings.lines().size(), 1) << qPrintable(warnings.lines().join(u'\n'));
    EXPECT_TRUE(warnings.lines().constFirst().contains(u"KEY_CAPSLOCK is reported by no keyboard"_s));
}
