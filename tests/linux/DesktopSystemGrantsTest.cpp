#include "linux/DesktopSystemGrants.h"
#include "linux/AccessibilitySwitch.h"
#include "linux/EvdevKeySource.h"
#include "support/FedKeyboard.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>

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
    ASSERT_TRUE(test::spinUntil([&] { return !grants.accessibility(); }));
    grants.requestAccessibility();
    ASSERT_TRUE(test::spinUntil([&] { return grants.accessibility(); }));
    EXPECT_TRUE(AccessibilitySwitch::isEnabled());
}

} // namespace
} // namespace wendle
