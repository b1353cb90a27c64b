// The program started on a desktop without any tray: an X server of its own with no tray
// manager, and no session bus or one of its own without a panel, so neither a StatusNotifier
// host nor an XEmbed tray is there; then a tray comes.

#include "core/UserDefaults.h"
#include "support/PrivateBus.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"
#include "support/TrayHostClient.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Xlib's macros (None, Bool...) clash with Qt's names: its headers come last.
#include "support/XServer.h"

using namespace wendle;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class LaunchWithoutATray : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(xvfb.isUp()) << "Xvfb did not start";
        displayName = xvfb.name();

        for (const char *folder : {"config", "runtime"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(dir.filePath(u"runtime"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(u"DISPLAY"_s, displayName);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"runtime"_s));
        environment.insert(u"WENDLE_INPUT_DEVICES"_s, dir.filePath(u"no-keyboard"_s));
        environment.remove(u"QT_LOGGING_RULES"_s);
    }

    void TearDown() override { test::PrivateDisplay::stop(wendle); }

    void finishSetup()
    {
        FileUserDefaults defaults(dir.filePath(u"config/wendle/defaults.json"_s));
        defaults.set(u"onboardingCompleted"_s, true);
    }

    void launch()
    {
        wendle.setProcessEnvironment(environment);
        wendle.start(QStringLiteral(WENDLE_APP), {});
        ASSERT_TRUE(wendle.waitForStarted());
    }

    // Windows of the program that stand on the desktop on their own, at least that big.
    QList<test::XServer::Found> shownWindows(test::XServer &display, QSize atLeast)
    {
        QList<test::XServer::Found> shown;
        for (const auto &window : display.windowsOf(wendle.processId()))
            if (window.topLevel && window.viewable && window.size.width() >= atLeast.width()
                && window.size.height() >= atLeast.height())
                shown << window;
        return shown;
    }

    QString errors()
    {
        log += QString::fromUtf8(wendle.readAllStandardError());
        return log;
    }

    QTemporaryDir dir;
    test::PrivateDisplay xvfb;
    QProcess wendle;
    QString displayName;
    QString log;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

constexpr char noTrayMessage[] = "no system tray on this desktop";

TEST_F(LaunchWithoutATray, AfterTheSetupTheHomeWindowOpensAndATrayIsJoinedWhenItComes)
{
    finishSetup();
    launch();
    test::XServer display(displayName);
    ASSERT_TRUE(display.isOpen());
    ASSERT_TRUE(test::spinUntil([&] { return shownWindows(display, QSize(400, 500)).size() == 1; }, 15s))
        << "the home window never opened";
    EXPECT_TRUE(test::spinUntil([&] { return errors().count(QString::fromLatin1(noTrayMessage)) == 1; }, 5s))
        << qPrintable(errors());
    // Its title bar is to be drawn dark, as its content is.
    EXPECT_EQ(
        display.property(shownWindows(display, QSize(400, 500)).constFirst().window, "_GTK_THEME_VARIANT")
            .bytes,
        "dark");

    // A tray that comes up later gets the icon: it is docked inside the tray's window.
    ASSERT_EQ(xvfb.startTray().state(), QProcess::Running);
    EXPECT_TRUE(test::spinUntil(
        [&] {
            for (const auto &window : display.windowsOf(wendle.processId()))
                if (!window.topLevel && window.size.width() <= 64 && window.size.height() <= 64)
                    return true;
            return false;
        },
        15s))
        << "the icon never joined the tray";
    EXPECT_EQ(errors().count(QString::fromLatin1(noTrayMessage)), 1) << "said once";
    EXPECT_EQ(wendle.state(), QProcess::Running);
}

// Without a tray, starting the program again is the way back to a closed window: the second
// copy ends with its message and the running one shows its home window again.
TEST_F(LaunchWithoutATray, StartingItAgainBringsBackTheClosedHomeWindow)
{
    finishSetup();
    launch();
    test::XServer display(displayName);
    ASSERT_TRUE(display.isOpen());
    const QSize homeSize(400, 500);
    ASSERT_TRUE(test::spinUntil([&] { return shownWindows(display, homeSize).size() == 1; }, 15s))
        << "the home window never opened";
    display.requestClose(shownWindows(display, homeSize).constFirst().window);
    ASSERT_TRUE(test::spinUntil([&] { return shownWindows(display, homeSize).isEmpty(); }, 10s))
        << "the home window did not close";

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(WENDLE_APP), {});
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second copy kept running";
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardError()).trimmed(), u"Wendle is already running."_s);
    EXPECT_TRUE(test::spinUntil([&] { return shownWindows(display, homeSize).size() == 1; }, 15s))
        << "the home window did not come back";
    EXPECT_EQ(wendle.state(), QProcess::Running);
}

// A StatusNotifier panel that starts after the program (autostart racing the panel at login)
// gets the item and its menu, and gets it again when it restarts; its "Quit Wendle" ends the
// program.
TEST_F(LaunchWithoutATray, AStatusNotifierPanelThatComesLaterGetsTheItemAndItsMenu)
{
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    finishSetup();
    launch();
    test::XServer x(displayName);
    ASSERT_TRUE(x.isOpen());
    ASSERT_TRUE(test::spinUntil([&] { return shownWindows(x, QSize(400, 500)).size() == 1; }, 15s))
        << "the home window never opened";

    QProcessEnvironment panelEnvironment = QProcessEnvironment::systemEnvironment();
    panelEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    QDBusConnection client = bus.connect(u"panel"_s);
    auto startPanel = [&]() -> QProcess & {
        QProcess &panel =
            xvfb.start(u"/usr/bin/python3"_s, {QStringLiteral(WENDLE_TRAY_HOST)}, panelEnvironment);
        EXPECT_TRUE(test::spinUntil(
            [&] { return client.interface()->isServiceRegistered(u"org.wendle.TestTrayHost"_s).value(); },
            10s))
            << "the panel never came up";
        return panel;
    };
    QProcess *panel = &startPanel();
    test::TrayHostClient host(client);
    QString key = host.itemOf(wendle.processId(), 20s);
    ASSERT_FALSE(key.isEmpty()) << "the panel never got the item";
    QStringList labels;
    for (const QJsonValue &entry : host.openMenu(key))
        labels << test::TrayHostClient::shownLabel(
            entry.toObject().value(u"properties").toObject().value(u"label").toString());
    host.closeMenu(key);
    EXPECT_TRUE(labels.contains(u"Show Wendle"_s)) << qPrintable(labels.join(u", "_s));
    EXPECT_TRUE(labels.contains(u"Quit Wendle"_s)) << qPrintable(labels.join(u", "_s));

    test::PrivateDisplay::stop(*panel);
    panel = &startPanel();
    key = host.itemOf(wendle.processId(), 20s);
    ASSERT_FALSE(key.isEmpty()) << "the restarted panel never got the item";
    ASSERT_TRUE(host.click(key, u"Quit Wendle"_s));
    EXPECT_TRUE(test::spinUntil([&] { return wendle.state() == QProcess::NotRunning; }, 10s));
    EXPECT_EQ(wendle.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wendle.exitCode(), 0);
}

} // namespace
