/*
 * Tests EvdevKeySource against keyboards fed through FIFOs in a temporary directory. Each test
 * builds a source over those keyboards' paths through the fixture, which records every hold-key
 * flag, lost-events report and device change. Tests write events and wait until they are read
 * before checking the recorded flag sequence. Other tests cover a logind session served on a
 * private bus, device paths named by the environment, and how deviceKind classifies a device from
 * the keys it reports.
 */
#include "linux/EvdevKeySource.h"

#include "support/FedKeyboard.h"
#include "support/PrivateBus.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/input.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace wendle;
using test::FedKeyboard;

namespace {

// Keyboards fed through FIFOs, read by a source over their paths; what the source reports is
// recorded in order.
class EvdevKeySourceTest : public ::testing::Test {
protected:
    // Every keyboard path lies inside dir_, so a failed directory stops the test before any path
    // is used.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // The fixture owns the keyboard, so it outlives the source built over its path. The returned
    // reference stays valid when keyboards_ grows, because the unique_ptr keeps the object's
    // address.
    FedKeyboard &keyboard(const QString &name, bool plugged = true)
    {
        keyboards_.push_back(std::make_unique<FedKeyboard>(dir_.filePath(name)));
        // An unplugged keyboard is only a path until plug() is called.
        // KeyboardsPluggedInLaterAreRead relies on this.
        if (plugged)
            keyboards_.back()->plug();
        return *keyboards_.back();
    }

    // The signals are connected before the source is returned, so nothing emitted by open() or
    // later is missed. Tests that loop over cases clear flags themselves.
    std::unique_ptr<EvdevKeySource> sourceFor(const QStringList &paths)
    {
        auto source = std::make_unique<EvdevKeySource>(paths);
        QObject::connect(source.get(), &KeyEventSource::holdKeyChanged,
                         [this](bool down) { flags.push_back(down); });
        QObject::connect(source.get(), &KeyEventSource::eventsLost, [this] { ++lost; });
        QObject::connect(source.get(), &KeyEventSource::devicesChanged, [this] { ++deviceChanges; });
        return source;
    }

    std::vector<bool> flags;
    int lost = 0;
    int deviceChanges = 0;

private:
    QTemporaryDir dir_;
    // Keyboards from earlier loop cases stay alive for the whole test, so every case must use file
    // names of its own.
    std::vector<std::unique_ptr<FedKeyboard>> keyboards_;
};

} // namespace

// The key's flag is down while it is down on any keyboard; each change is reported once.
TEST_F(EvdevKeySourceTest, TheFlagAcrossKeyboardsChangesOncePerChange)
{
    // fnEvents index into boards: 0 is keyboard a and 1 is keyboard b. flags is the whole expected
    // sequence.
    struct Case {
        const char *name;
        std::vector<std::pair<int, qint32>> fnEvents; // keyboard index, value
        bool shiftDuringHold;
        std::vector<bool> flags;
    };
    // Trace of the overlapping case: a down gives true; b down changes nothing; a up changes
    // nothing because b still holds the key; b up gives false. The result is {true, false}.
    // Auto-repeat values of 2 never add a change.
    const std::vector<Case> cases = {
        {"shift pressed and released during the hold", {{0, 1}, {0, 0}}, true, {true, false}},
        {"auto-repeat while held", {{0, 1}, {0, 2}, {0, 2}, {0, 2}, {0, 0}}, false, {true, false}},
        {"release while idle", {{0, 0}}, false, {}},
        {"two keyboards, overlapping holds make one", {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, false, {true, false}},
        {"two keyboards, one after the other",
         {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
         false,
         {true, false, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        flags.clear();
        // &c - cases.data() is the case's index, giving names such as kbd-a-0 and kbd-a-1,
        // distinct from the keyboards earlier cases still hold.
        FedKeyboard &a = keyboard(QStringLiteral("kbd-a-%1").arg(&c - cases.data()));
        FedKeyboard &b = keyboard(QStringLiteral("kbd-b-%1").arg(&c - cases.data()));
        FedKeyboard *boards[] = {&a, &b};
        // A fresh source is created for each case and destroyed at the end of the iteration.
        auto source = sourceFor({a.path(), b.path()});
        ASSERT_TRUE(source->open());
        EXPECT_TRUE(source->readsHoldKey());

        for (std::size_t i = 0; i < c.fnEvents.size(); ++i) {
            boards[c.fnEvents[i].first]->fn(c.fnEvents[i].second);
            // Shift goes to keyboard a right after the first fn event. The expected flags show
            // that another key pressed and released mid-hold adds no change.
            if (i == 0 && c.shiftDuringHold) {
                a.key(KEY_LEFTSHIFT, 1);
                a.key(KEY_LEFTSHIFT, 0);
            }
            // Keyboards are read in whatever order their descriptors become ready: let each
            // event be read before the next one, on whichever keyboard, is sent.
            boards[c.fnEvents[i].first]->waitUntilRead();
        }
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(EvdevKeySourceTest, AKeyboardUnpluggedDuringAHoldReleasesItsKeys)
{
    FedKeyboard &a = keyboard(QStringLiteral("kbd-a"));
    FedKeyboard &b = keyboard(QStringLiteral("kbd-b"));
    auto source = sourceFor({a.path(), b.path()});
    ASSERT_TRUE(source->open());

    a.fn(1);
    a.waitUntilRead();
    // Unplugging sends no fn release. The false must come from the source dropping the device's
    // held keys, so the test spins instead of waiting for a read.
    a.unplug();
    ASSERT_TRUE(test::spinUntil([&] { return flags.size() == 2; }));
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    // Only at least one change is required, since the number of devicesChanged emissions is not
    // fixed here.
    EXPECT_GE(deviceChanges, 1);

    b.fn(1);
    b.waitUntilRead();
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true})) << "the other keyboard still counts";
}

TEST_F(EvdevKeySourceTest, KeyboardsPluggedInLaterAreRead)
{
    FedKeyboard &first = keyboard(QStringLiteral("event0"), /*plugged=*/false);
    FedKeyboard &second = keyboard(QStringLiteral("event1"), /*plugged=*/false);
    auto source = sourceFor({first.path(), second.path()});
    // With neither path present, open() fails and the access state stays unknown because no device
    // was opened.
    EXPECT_FALSE(source->open()) << "no keyboard at all";
    EXPECT_EQ(source->checkAccess(), KeyEventSource::Access::unknown);

    first.plug();
    // The source notices the plug by itself; the test only spins until it reads the hold key.
    ASSERT_TRUE(test::spinUntil([&] { return source->readsHoldKey(); }));
    EXPECT_GE(deviceChanges, 1) << "a caller whose open() failed is told to try again";
    EXPECT_EQ(source->checkAccess(), KeyEventSource::Access::granted);
    // The second keyboard is plugged after the source is already reading, and its first event
    // still reaches the flags.
    second.plug();
    second.fn(1);
    ASSERT_TRUE(test::spinUntil([&] { return !flags.empty(); }));
    EXPECT_EQ(flags, std::vector<bool>{true});
}

// A hold key named while the keyboards are read (the settings file edited) is followed at once;
// a hold of the old key ends with the change.
TEST_F(EvdevKeySourceTest, ANewHoldKeyIsFollowedAtOnce)
{
    FedKeyboard &kbd = keyboard(QStringLiteral("event0"));
    auto source = sourceFor({kbd.path()});
    ASSERT_TRUE(source->open());
    kbd.fn(1);
    kbd.waitUntilRead();

    // The flags are checked right after setHoldKey, without waiting, so the held fn's false is
    // emitted during the call itself.
    ASSERT_TRUE(source->setHoldKey(QStringLiteral("KEY_RIGHTCTRL")));
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    EXPECT_TRUE(source->readsHoldKey());
    // The fn release after the change adds nothing, because fn is no longer followed. Only the
    // right Ctrl press and release add true and false.
    kbd.fn(0);
    kbd.key(KEY_RIGHTCTRL, 1);
    kbd.waitUntilRead();
    kbd.key(KEY_RIGHTCTRL, 0);
    kbd.waitUntilRead();
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false}));
}

TEST_F(EvdevKeySourceTest, DroppedEventsAreReportedAndWhatFellInTheGapIsIgnored)
{
    FedKeyboard &kbd = keyboard(QStringLiteral("event0"));
    auto source = sourceFor({kbd.path()});
    ASSERT_TRUE(source->open());

    // SYN_DROPPED comes first, so the fn press that follows falls in the gap. lost goes to 1 and
    // no flag is set; only the next fn press gives true.
    kbd.send(EV_SYN, SYN_DROPPED, 0);
    kbd.fn(1); // inside the dropped frame: the kernel would not have delivered it whole
    kbd.waitUntilRead();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(flags.empty()) << "a FIFO has no key state to read back: the key counts as up";
    kbd.fn(1);
    kbd.waitUntilRead();
    EXPECT_EQ(flags, std::vector<bool>{true});
}

// The key is named as the kernel's headers name it; a name that names no key leaves the one
// before.
TEST_F(EvdevKeySourceTest, TheHoldKeyIsTheNamedOne)
{
    // known is what setHoldKey should return. heldKey should raise the flag and ignoredKey should
    // not.
    struct Case {
        const char *name;
        QString holdKey;
        bool known;
        quint16 heldKey;
        quint16 ignoredKey;
    };
    const std::vector<Case> cases = {
        {"fn", QStringLiteral("KEY_FN"), true, KEY_FN, KEY_RIGHTCTRL},
        {"another key", QStringLiteral("KEY_RIGHTCTRL"), true, KEY_RIGHTCTRL, KEY_FN},
        {"a mouse button", QStringLiteral("BTN_SIDE"), true, BTN_SIDE, KEY_FN},
        {"no such key", QStringLiteral("KEY_NO_SUCH_KEY"), false, KEY_FN, KEY_RIGHTCTRL},
        {"blanks are not trimmed here", QStringLiteral(" KEY_CAPSLOCK"), false, KEY_FN, KEY_CAPSLOCK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        flags.clear();
        FedKeyboard &kbd = keyboard(QStringLiteral("kbd-%1").arg(&c - cases.data()));
        auto source = sourceFor({kbd.path()});
        // setHoldKey is called before open(). When it returns false, the cases expect KEY_FN, the
        // key used without a name, to stay followed.
        EXPECT_EQ(source->setHoldKey(c.holdKey), c.known);
        ASSERT_TRUE(source->open());

        // The ignored key is sent first, so following it by mistake would put extra flags ahead of
        // the held key's pair.
        kbd.key(c.ignoredKey, 1);
        kbd.key(c.ignoredKey, 0);
        kbd.key(c.heldKey, 1);
        kbd.key(c.heldKey, 0);
        kbd.waitUntilRead();
        EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    }
}

// logind as a system bus of the test's own offers it: the manager, and one session under its own
// name and under the "auto" alias, whose Active the test switches.
class StandInSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(bool Active READ active)

public:
    // The same path is used to register the session, as the sender of its signal, and as the reply
    // of GetSession.
    static constexpr char path[] = "/org/freedesktop/login1/session/c7";

    explicit StandInSession(QDBusConnection bus, bool active)
        : bus_(std::move(bus))
        , active_(active)
    {}
    QString id() const { return QStringLiteral("c7"); }
    bool active() const { return active_; }
    // As logind tells a switch of the session in front.
    void setActive(bool active)
    {
        // active_ is set before the signal is sent, so a listener that reads Active after hearing
        // the signal gets the new value.
        active_ = active;
        QDBusMessage changed = QDBusMessage::createSignal(QString::fromLatin1(path),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("PropertiesChanged"));
        // The arguments follow the standard PropertiesChanged signature: the interface name, a map
        // of changed properties, and an empty list of invalidated ones.
        changed << QStringLiteral("org.freedesktop.login1.Session")
                << QVariantMap{{QStringLiteral("Active"), active},
                               {QStringLiteral("State"), QStringLiteral("online")}}
                << QStringList();
        bus_.send(changed);
    }

private:
    QDBusConnection bus_;
    bool active_;
};

class StandInManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public Q_SLOTS:
    // Only id "c7" resolves to the session path; any other id gets an empty object path.
    QDBusObjectPath GetSession(const QString &id)
    {
        return QDBusObjectPath(id == u"c7" ? QString::fromLatin1(StandInSession::path) : QString());
    }
};

// The key counts only while this login session is in front: pressed while another session is,
// or still held as this one comes to the front, it starts nothing, and a hold ends when the
// session goes to the background.
TEST_F(EvdevKeySourceTest, TheKeyCountsOnlyWhileTheSessionIsInFront)
{
    enum Step {
        press,
        release,
        toFront,
        toBackground
    };
    struct Case {
        const char *name;
        bool activeAtStart;
        std::vector<Step> steps;
        std::vector<bool> flags;
    };
    // Trace of "held as the session comes to the front": a press in the background is ignored, so
    // toFront while held and the release both add nothing. Only the later press and release give
    // {true, false}.
    const std::vector<Case> cases = {
        {"in front", true, {press, release}, {true, false}},
        {"in the background", false, {press, release}, {}},
        {"a hold ends as the session goes to the background",
         true,
         {press, toBackground, release},
         {true, false}},
        {"held as the session comes to the front",
         false,
         {press, toFront, release, press, release},
         {true, false}},
        {"pressed again after a switch back", true, {toBackground, toFront, press, release}, {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        flags.clear();
        test::PrivateBus bus;
        QDBusConnection logind = bus.connect(QStringLiteral("logind"));
        StandInSession session(logind, c.activeAtStart);
        StandInManager manager;
        // The one session object is exported under both its own path and the "auto" alias.
        ASSERT_TRUE(logind.registerObject(QString::fromLatin1(StandInSession::path), &session,
                                          QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(logind.registerObject(QStringLiteral("/org/freedesktop/login1/session/auto"), &session,
                                          QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(logind.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        FedKeyboard &kbd = keyboard(QStringLiteral("kbd-%1").arg(&c - cases.data()));
        auto source = sourceFor({kbd.path()});
        // The followed session uses its own connection. A raw pointer is kept before ownership
        // moves into the source, so the test can poll its state.
        auto following = std::make_unique<LogindSession>(bus.connect(QStringLiteral("wendle")));
        LogindSession *followed = following.get();
        source->followSession(std::move(following));
        // open() and the steps wait until the session has learned both its state and its path;
        // otherwise an early key could be judged before the session state is known.
        ASSERT_TRUE(test::spinUntil(
            [&] { return followed->isActive() == c.activeAtStart && !followed->sessionPath().isEmpty(); }));
        ASSERT_TRUE(source->open());
        for (const Step step : c.steps) {
            if (step == press || step == release) {
                kbd.fn(step == press ? 1 : 0);
                kbd.waitUntilRead();
            } else {
                session.setActive(step == toFront);
                // Waiting until the switch is seen keeps the next key event from racing the
                // PropertiesChanged signal.
                ASSERT_TRUE(test::spinUntil([&] { return followed->isActive() == (step == toFront); }));
            }
        }
        EXPECT_EQ(flags, c.flags);
    }
}

// Without logind on the system bus (or without a system bus), the key acts as it always did.
TEST_F(EvdevKeySourceTest, WithoutLogindTheKeyCountsAlways)
{
    // Nothing is registered on this bus, so no logind answers.
    test::PrivateBus bus;
    FedKeyboard &kbd = keyboard(QStringLiteral("kbd"));
    auto source = sourceFor({kbd.path()});
    auto following = std::make_unique<LogindSession>(bus.connect(QStringLiteral("wendle")));
    LogindSession *followed = following.get();
    source->followSession(std::move(following));
    ASSERT_TRUE(source->open());
    kbd.fn(1);
    // Press and release are sent back to back before a single wait, so the source must read both
    // events in order.
    kbd.fn(0);
    kbd.waitUntilRead();
    // Pending bus replies are let in first; without logind the session stays active with an empty
    // path.
    test::drainEvents();
    EXPECT_TRUE(followed->isActive());
    EXPECT_EQ(followed->sessionPath(), QString());
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST(EvdevKeySourcePaths, TheEnvironmentNamesTheDevices)
{
    {
        // The empty entry between "::" is dropped: "/tmp/a::/tmp/b" gives two paths, not three.
        const test::ScopedEnvironment devices("WENDLE_INPUT_DEVICES", QByteArray("/tmp/a::/tmp/b"));
        EXPECT_EQ(EvdevKeySource::configuredDevicePaths(),
                  (QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}));
    }
    // std::nullopt unsets the variable, and no variable yields an empty list.
    const test::ScopedEnvironment unset("WENDLE_INPUT_DEVICES", std::nullopt);
    EXPECT_EQ(EvdevKeySource::configuredDevicePaths(), QStringList());
}

TEST(EvdevKeySourceDevices, AKeyboardCountsForAccessWhicheverKeysItReports)
{
    using Kind = EvdevKeySource::DeviceKind;
    struct Case {
        const char *name;
        std::vector<int> keys;
        int holdKey;
        Kind expected;
    };
    // A keyboard without the hold key is otherKeyboard. Any device that reports the hold key, even
    // only that key or a mouse button, is holdKeyKeyboard. Devices with only buttons, or no keys
    // at all, are otherDevice.
    const std::vector<Case> cases = {
        {"laptop keyboard whose fn stays in the firmware",
         {KEY_ESC, KEY_A, KEY_RIGHTCTRL},
         KEY_FN,
         Kind::otherKeyboard},
        {"the same keyboard, right Ctrl named",
         {KEY_ESC, KEY_A, KEY_RIGHTCTRL},
         KEY_RIGHTCTRL,
         Kind::holdKeyKeyboard},
        {"keyboard that reports fn", {KEY_ESC, KEY_A, KEY_FN}, KEY_FN, Kind::holdKeyKeyboard},
        {"hotkey device with fn only", {KEY_FN}, KEY_FN, Kind::holdKeyKeyboard},
        {"power button", {KEY_POWER}, KEY_FN, Kind::otherKeyboard},
        {"mouse", {BTN_LEFT, BTN_RIGHT, BTN_SIDE}, KEY_FN, Kind::otherDevice},
        {"mouse, its side button named", {BTN_LEFT, BTN_RIGHT, BTN_SIDE}, BTN_SIDE, Kind::holdKeyKeyboard},
        {"touchpad", {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH}, KEY_FN, Kind::otherDevice},
        {"no keys at all (a lid switch)", {}, KEY_FN, Kind::otherDevice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // deviceKind is given a query for each key code instead of a device; here a code is
        // reported when it is in the case's list.
        const auto reports = [&](int code) {
            return std::find(c.keys.begin(), c.keys.end(), code) != c.keys.end();
        };
        EXPECT_EQ(EvdevKeySource::deviceKind(reports, c.holdKey), c.expected);
    }
}

#include "EvdevKeySourceTest.moc"
