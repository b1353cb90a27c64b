#include "linux/DesktopSystemGrants.h"
#include "linux/AccessibilitySwitch.h"
#include "linux/EvdevKeySource.h"
#include "support/FedKeyboard.h"
#include "support/PrivateBus.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace wendle {
namespace {

// Points the keyboard reader at the given paths while it lives.
class InputDevices : public test::ScopedEnvironment {
public:
    explicit InputDevices(const QStringList &paths)
        : ScopedEnvironment("WENDLE_INPUT_DEVICES", QFile::encodeName(paths.join(u':')))
    {}
};

TEST(SystemGrantsTest, InputMonitoringIsGrantedByAReadableKeyboard)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::FedKeyboard keyboard(dir.filePath(u"event0"_s));
    const QString missing = dir.filePath(u"event1"_s);
    {
        InputDevices devices({missing});
        EXPECT_FALSE(DesktopSystemGrants(std::make_unique<EvdevKeySource>()).inputMonitoring())
            << "no keyboard that can be read";
    }
    keyboard.plug();
    InputDevices devices({missing, keyboard.path()});
    DesktopSystemGrants grants(std::make_unique<EvdevKeySource>());
    EXPECT_TRUE(grants.inputMonitoring());
    grants.requestInputMonitoring();
    EXPECT_TRUE(grants.inputMonitoring()) << "a request only looks again";
}

// The test session's accessibility bus, switched off and then on again by the request.
TEST(SystemGrantsTest, AccessibilityRequestTurnsTheSessionBusOn)
{
    QDBusMessage off = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
    off << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(false));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(off);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

    DesktopSystemGrants grants(std::make_unique<EvdevKeySource>());
    auto enabled = [&] { return test::await(grants.accessibility({})) == std::optional(true); };
    ASSERT_FALSE(enabled());
    grants.requestAccessibility();
    // A question after the request is answered after it.
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(AccessibilitySwitch::isEnabled());
}

// A launcher on a bus of the test's own, standing in for the accessibility bus's: it answers
// from this thread's event loop, and only once a timer of that loop has run, or never. A
// question that held the thread until its answer would wait out its time limit without one.
class SlowLauncher final : public QDBusVirtualObject {
public:
    std::optional<bool> enabled;
    int questions = 0;

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != u"Get"_s)
            return false;
        ++questions;
        if (enabled)
            QTimer::singleShot(0, this, [message, connection, on = *enabled]() mutable {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(on))));
            });
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

TEST(SystemGrantsTest, AccessibilityIsAwaitedWhileTheThreadGoesOn)
{
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    QDBusConnection launcherConnection = bus.connect(u"launcher"_s);
    SlowLauncher launcher;
    ASSERT_TRUE(launcherConnection.registerVirtualObject(u"/org/a11y/bus"_s, &launcher));
    ASSERT_TRUE(launcherConnection.registerService(u"org.a11y.Bus"_s));
    DesktopSystemGrants grants(std::make_unique<EvdevKeySource>(), bus.connect(u"program"_s));

    struct Case {
        std::optional<bool> launcherSays;
        std::optional<bool> answer;
    };
    for (const Case &c : {Case{true, true}, Case{false, false}, Case{std::nullopt, std::nullopt}}) {
        launcher.enabled = c.launcherSays;
        EXPECT_EQ(test::await(grants.accessibility({})), c.answer)
            << (c.launcherSays ? (*c.launcherSays ? "enabled" : "disabled") : "never answers");
    }
    EXPECT_EQ(launcher.questions, 3);
}

} // namespace
} // namespace wendle
