#include "engine/HotkeyMonitor.h"
#include "platform/EvdevKeySource.h"
#include "support/CapturedLog.h"
#include "support/FakeClock.h"
#include "support/FedKeyboard.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/input.h>

#include <memory>
#include <optional>
#include <vector>

using namespace wendle;
using wendle::test::FedKeyboard;
using namespace std::chrono_literals;

namespace {

class HotkeyMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    FedKeyboard &keyboard(const QString &name, bool plugged = true)
    {
        keyboards_.push_back(std::make_unique<FedKeyboard>(dir_.filePath(name)));
        if (plugged)
            keyboards_.back()->plug();
        return *keyboards_.back();
    }

    // A monitor reading the given keyboards, recording its handler calls.
    std::unique_ptr<HotkeyMonitor> monitorFor(QStringList paths)
    {
        auto monitor = std::make_unique<HotkeyMonitor>(std::make_unique<EvdevKeySource>(paths));
        monitor->setOnHoldStarted([this] { calls_.push_back(-1.0); });
        monitor->setOnHoldEnded([this](double seconds) { calls_.push_back(seconds); });
        return monitor;
    }

    test::FakeClock clock_;
    test::ScopedDefaults defaults_;
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<FedKeyboard>> keyboards_;
    std::vector<double> calls_; // -1 for a hold start, else an end's duration
};

TEST_F(HotkeyMonitorTest, PressAndReleaseMakeOneHoldTimedOnTheMainThread)
{
    FedKeyboard &kbd = keyboard(QStringLiteral("event0"));
    auto monitor = monitorFor({kbd.path()});
    monitor->start();
    EXPECT_TRUE(monitor->isStarted());
    EXPECT_EQ(monitor->permission(), HotkeyPermission::granted);

    kbd.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
    const QDateTime pressedAt = clock_.now();
    EXPECT_EQ(monitor->holdStartedAt(), pressedAt);
    clock_.advance(1500ms);
    kbd.fn(0);
    ASSERT_TRUE(test::spinUntil([&] { return !monitor->isHolding(); }));

    EXPECT_EQ(calls_, (std::vector<double>{-1.0, 1.5}));
    EXPECT_EQ(monitor->pressCount(), 1);
    EXPECT_EQ(monitor->releaseCount(), 1);
    EXPECT_EQ(monitor->lastHoldDuration(), 1.5);
    EXPECT_EQ(monitor->holdStartedAt(), pressedAt) << "kept after the release";

    clock_.advance(1000ms);
    kbd.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
    EXPECT_EQ(monitor->holdStartedAt(), clock_.now()) << "a new press overwrites it";
}

// Each sequence ends with a press that is waited for, so everything sent before it has been
// handled by then.
TEST_F(HotkeyMonitorTest, OnlyTheFnFlagAcrossKeyboardsMakesHolds)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, qint32>> fnEvents; // keyboard index, value; other keys below
        bool shiftDuringHold;
        std::vector<double> calls;
    };
    const std::vector<Case> cases = {
        {"shift pressed and released during the hold", {{0, 1}, {0, 0}}, true, {-1.0, 0.0}},
        {"auto-repeat while held", {{0, 1}, {0, 2}, {0, 2}, {0, 2}, {0, 0}}, false, {-1.0, 0.0}},
        {"release while idle", {{0, 0}}, false, {}},
        {"two keyboards, overlapping holds make one", {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, false, {-1.0, 0.0}},
        {"two keyboards, one after the other", {{0, 1}, {0, 0}, {1, 1}, {1, 0}}, false, {-1.0, 0.0, -1.0, 0.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keyboards_.clear();
        calls_.clear();
        FedKeyboard &a = keyboard(QStringLiteral("kbd-a"));
        FedKeyboard &b = keyboard(QStringLiteral("kbd-b"));
        FedKeyboard *boards[] = {&a, &b};
        auto monitor = monitorFor({a.path(), b.path()});
        monitor->start();

        for (std::size_t i = 0; i < c.fnEvents.size(); ++i) {
            boards[c.fnEvents[i].first]->fn(c.fnEvents[i].second);
            if (i == 0 && c.shiftDuringHold) {
                a.key(KEY_LEFTSHIFT, 1);
                a.key(KEY_LEFTSHIFT, 0);
            }
            // Keyboards are read in whatever order their descriptors become ready: let each
            // event be handled before the next one, on whichever keyboard, is sent.
            boards[c.fnEvents[i].first]->waitUntilRead();
        }
        a.fn(1);
        ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
        std::vector<double> expected = c.calls;
        expected.push_back(-1.0);
        EXPECT_EQ(calls_, expected);
    }
}

TEST_F(HotkeyMonitorTest, KeyboardUnpluggedDuringAHoldReleasesItsKeys)
{
    FedKeyboard &a = keyboard(QStringLiteral("kbd-a"));
    FedKeyboard &b = keyboard(QStringLiteral("kbd-b"));
    auto monitor = monitorFor({a.path(), b.path()});
    monitor->start();

    a.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
    clock_.advance(300ms);
    a.unplug();
    ASSERT_TRUE(test::spinUntil([&] { return !monitor->isHolding(); }));
    EXPECT_EQ(calls_, (std::vector<double>{-1.0, 0.3}));

    b.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); })) << "the other keyboard still counts";
}

TEST_F(HotkeyMonitorTest, NoReadableKeyboardAtStartThenOneAppears)
{
    FedKeyboard &kbd = keyboard(QStringLiteral("event3"), /*plugged=*/false);
    auto monitor = monitorFor({kbd.path()});
    monitor->start();
    EXPECT_FALSE(monitor->isStarted());
    EXPECT_EQ(monitor->permission(), HotkeyPermission::denied);

    kbd.plug();
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isStarted(); }));
    EXPECT_EQ(monitor->permission(), HotkeyPermission::granted);
    kbd.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
    EXPECT_EQ(calls_, (std::vector<double>{-1.0}));
}

TEST_F(HotkeyMonitorTest, KeyboardPluggedInAfterTheStartIsReadToo)
{
    FedKeyboard &first = keyboard(QStringLiteral("event0"));
    FedKeyboard &late = keyboard(QStringLiteral("event1"), /*plugged=*/false);
    auto monitor = monitorFor({first.path(), late.path()});
    monitor->start();
    late.plug();
    late.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
}

TEST_F(HotkeyMonitorTest, DroppedEventsAreCountedAndWhatFellInTheGapIsIgnored)
{
    FedKeyboard &kbd = keyboard(QStringLiteral("event0"));
    auto monitor = monitorFor({kbd.path()});
    monitor->start();

    kbd.send(EV_SYN, SYN_DROPPED, 0);
    kbd.fn(1); // inside the dropped frame: the kernel would not have delivered it whole
    kbd.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
    EXPECT_EQ(monitor->tapDisabledCount(), 1);
    EXPECT_EQ(monitor->pressCount(), 1);
}

TEST_F(HotkeyMonitorTest, PressWithoutAStartHandlerStillTracksTheHold)
{
    FedKeyboard &kbd = keyboard(QStringLiteral("event0"));
    auto monitor = std::make_unique<HotkeyMonitor>(std::make_unique<EvdevKeySource>(QStringList{kbd.path()}));
    monitor->start();
    monitor->start(); // a second start does nothing
    kbd.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
    EXPECT_EQ(monitor->pressCount(), 1);
    EXPECT_TRUE(monitor->holdStartedAt().has_value());
    kbd.fn(0);
    ASSERT_TRUE(test::spinUntil([&] { return monitor->releaseCount() == 1; }));
}

// Many laptops never pass fn on: the settings file can name another key to hold. A name that
// names no key, or a value that is no name, leaves fn.
TEST_F(HotkeyMonitorTest, TheHoldKeySettingNamesTheKeyToHold)
{
    struct Case {
        const char *name;
        QVariant stored;
        quint16 heldKey;
        quint16 ignoredKey;
    };
    const std::vector<Case> cases = {
        {"absent", QVariant(), KEY_FN, KEY_RIGHTCTRL},
        {"another key", QStringLiteral("KEY_RIGHTCTRL"), KEY_RIGHTCTRL, KEY_FN},
        {"a mouse button", QStringLiteral("BTN_SIDE"), BTN_SIDE, KEY_FN},
        {"surrounded by blanks", QStringLiteral(" KEY_CAPSLOCK\n"), KEY_CAPSLOCK, KEY_FN},
        {"no such key", QStringLiteral("KEY_NO_SUCH_KEY"), KEY_FN, KEY_RIGHTCTRL},
        {"not a string", QVariant(qint64(97)), KEY_FN, KEY_RIGHTCTRL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keyboards_.clear();
        calls_.clear();
        if (c.stored.isValid())
            defaults_->set(QStringLiteral("holdKey"), c.stored);
        else
            defaults_->remove(QStringLiteral("holdKey"));
        FedKeyboard &kbd = keyboard(QStringLiteral("kbd"));
        auto monitor = monitorFor({kbd.path()});
        monitor->start();

        kbd.key(c.ignoredKey, 1);
        kbd.key(c.ignoredKey, 0);
        kbd.waitUntilRead();
        kbd.key(c.heldKey, 1);
        ASSERT_TRUE(test::spinUntil([&] { return monitor->isHolding(); }));
        kbd.key(c.heldKey, 0);
        ASSERT_TRUE(test::spinUntil([&] { return !monitor->isHolding(); }));
        EXPECT_EQ(calls_, (std::vector<double>{-1.0, 0.0}));
    }
}

// Keyboards that can be read but never report the hold key.
class KeyboardsWithoutTheHoldKey final : public KeyEventSource {
public:
    bool setHoldKey(const QString &name) override
    {
        holdKey = name;
        return true;
    }
    QString holdKeyName() const override { return holdKey; }
    Access checkAccess() const override { return Access::granted; }
    bool open() override { return true; }
    bool readsHoldKey() const override { return false; }

    QString holdKey;
};

TEST_F(HotkeyMonitorTest, KeyboardsWithoutTheHoldKeyAreNoDenialAndAreReportedOnce)
{
    test::CapturedLog warnings("com.quorvel.wendle-mac.local.platform");
    auto source = std::make_unique<KeyboardsWithoutTheHoldKey>();
    KeyboardsWithoutTheHoldKey *raw = source.get();
    HotkeyMonitor monitor(std::move(source));
    monitor.start();
    EXPECT_TRUE(monitor.isStarted());
    EXPECT_EQ(monitor.permission(), HotkeyPermission::granted);
    EXPECT_EQ(raw->holdKey, QStringLiteral("KEY_FN"));

    Q_EMIT raw->devicesChanged();
    Q_EMIT raw->devicesChanged();
    test::drainEvents();
    ASSERT_EQ(warnings.lines().size(), 1) << qPrintable(warnings.lines().join(u'\n'));
    EXPECT_TRUE(warnings.lines().constFirst().contains(QStringLiteral("KEY_FN is reported by no keyboard that can be read")));
    EXPECT_TRUE(warnings.lines().constFirst().contains(QStringLiteral("\"holdKey\"")));
}

TEST_F(HotkeyMonitorTest, EnvironmentVariableNamesTheDevices)
{
    FedKeyboard &a = keyboard(QStringLiteral("a"));
    FedKeyboard &b = keyboard(QStringLiteral("b"));
    std::optional<test::ScopedEnvironment> devices(std::in_place, "WENDLE_INPUT_DEVICES",
                                                   QFile::encodeName(a.path() + u':' + b.path()));
    EXPECT_EQ(EvdevKeySource::configuredDevicePaths(), (QStringList{a.path(), b.path()}));
    HotkeyMonitor monitor;
    devices.reset(); // read when the monitor is made
    monitor.start();
    EXPECT_EQ(monitor.permission(), HotkeyPermission::granted);
    b.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return monitor.isHolding(); }));
}

} // namespace
