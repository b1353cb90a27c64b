// The program started on a desktop without any tray: an X server of its own with no tray
// manager and no session bus, so neither a StatusNotifier host nor an XEmbed tray is there.

#include "core/UserDefaults.h"
#include "support/TestSupport.h"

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
        // Xvfb picks a free display itself and writes its number to the descriptor.
        const QString numberFile = dir.filePath(u"display"_s);
        xvfb.start(
            u"sh"_s,
            {u"-c"_s, u"exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>\"$0\""_s, numberFile});
        ASSERT_TRUE(test::spinUntil(
            [&] {
                QFile file(numberFile);
                return file.open(QIODevice::ReadOnly) && file.readAll().endsWith('\n');
            },
            10s))
            << "Xvfb did not start";
        QFile file(numberFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        displayName = u":"_s + QString::fromLatin1(file.readAll().trimmed());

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

    void TearDown() override
    {
        for (QProcess *process : {&wendle, &trayer, &xvfb}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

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
    QProcess xvfb;
    QProcess trayer;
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
    EXPECT_TRUE(test::spinUntil([&] { return shownWindows(display, QSize(400, 500)).size() == 1; }, 15s))
        << "the home window never opened";
    EXPECT_TRUE(test::spinUntil([&] { return errors().count(QString::fromLatin1(noTrayMessage)) == 1; }, 5s))
        << qPrintable(errors());

    // A tray that comes up later gets the icon: it is docked inside the tray's window.
    trayer.setProcessEnvironment(environment);
    trayer.start(u"trayer"_s,
                 {u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"pixel"_s,
                  u"--width"_s, u"120"_s, u"--height"_s, u"28"_s, u"--expand"_s, u"false"_s});
    ASSERT_TRUE(trayer.waitForStarted());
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

} // namespace
