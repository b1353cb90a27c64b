// The desktop's trays as panels bring them: the test session's StatusNotifier watcher and host
// (tools/tray-host.py) on a bus of the test's own, and trayer's XEmbed tray on an X server of the
// test's own, each started, killed and started again.

#include "linux/DesktopTrayPresence.h"
#include "support/PrivateBus.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class DesktopTrayPresenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isUp());
        ASSERT_TRUE(display.isUp());
        panelEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    }

    QProcess &startPanel(const QStringList &options = {})
    {
        QProcess &panel = display.start(
            u"/usr/bin/python3"_s, QStringList{QStringLiteral(WENDLE_TRAY_HOST)} + options, panelEnvironment);
        EXPECT_TRUE(spinUntil([&] { return client.interface()->isServiceRegistered(watcher); }))
            << "the panel's watcher never came";
        return panel;
    }

    std::unique_ptr<DesktopTrayPresence> presence()
    {
        return std::make_unique<DesktopTrayPresence>(bus.connect(u"presence%1"_s.arg(++connections)),
                                                     display.name().toLocal8Bit());
    }

    PrivateBus bus;
    PrivateDisplay display;
    QDBusConnection client = bus.connect(u"client"_s);
    QProcessEnvironment panelEnvironment = QProcessEnvironment::systemEnvironment();
    const QString watcher = u"org.kde.StatusNotifierWatcher"_s;
    int connections = 0;
};

TEST_F(DesktopTrayPresenceTest, FollowsAStatusNotifierPanelThatComesGoesAndComesBack)
{
    auto followed = presence();
    int changes = 0;
    QObject::connect(followed.get(), &TrayPresence::changed, [&] { ++changes; });
    EXPECT_FALSE(followed->statusNotifierHost());
    EXPECT_FALSE(followed->any());

    QProcess *panel = &startPanel();
    EXPECT_TRUE(spinUntil([&] { return followed->statusNotifierHost(); })) << "the panel came";
    // Made while the panel is there: known at once, as a launch needs it.
    EXPECT_TRUE(presence()->statusNotifierHost());

    PrivateDisplay::stop(*panel);
    EXPECT_TRUE(spinUntil([&] { return !followed->statusNotifierHost(); })) << "the panel crashed";
    panel = &startPanel();
    EXPECT_TRUE(spinUntil([&] { return followed->statusNotifierHost(); })) << "the panel restarted";
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(followed->xembedTray());
}

// KDE's watcher is up before its panel at login: a watcher without a host is no tray yet.
TEST_F(DesktopTrayPresenceTest, AWatcherCountsOnceItsHostHasRegistered)
{
    startPanel({u"--host-later"_s});
    auto followed = presence();
    EXPECT_FALSE(followed->statusNotifierHost());
    QDBusMessage registerHost = QDBusMessage::createMethodCall(
        u"org.wendle.TestTrayHost"_s, u"/TestTrayHost"_s, u"org.wendle.TestTrayHost"_s, u"RegisterHost"_s);
    client.asyncCall(registerHost);
    EXPECT_TRUE(spinUntil([&] { return followed->statusNotifierHost(); }));
}

TEST_F(DesktopTrayPresenceTest, FollowsAnXEmbedTrayThatComesGoesAndComesBack)
{
    auto followed = presence();
    EXPECT_FALSE(followed->xembedTray());
    QProcess *tray = &display.startTray();
    EXPECT_TRUE(spinUntil([&] { return followed->xembedTray(); })) << "the tray came";
    EXPECT_TRUE(presence()->xembedTray()) << "known at once";
    PrivateDisplay::stop(*tray);
    EXPECT_TRUE(spinUntil([&] { return !followed->xembedTray(); })) << "the tray went";
    tray = &display.startTray();
    EXPECT_TRUE(spinUntil([&] { return followed->xembedTray(); })) << "the tray came back";
    EXPECT_FALSE(followed->statusNotifierHost());
}

} // namespace
