// The program started as a user's desktop starts it: which Qt platform it runs on, and a
// session it cannot run on refused before anything starts.

#include "support/ProgramEnvironment.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class AppStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        environment = privateProgramEnvironment(dir);
        ASSERT_FALSE(environment.isEmpty());
    }

    void TearDown() override
    {
        if (wendle.state() != QProcess::NotRunning) {
            wendle.kill();
            wendle.waitForFinished();
        }
    }

    void start()
    {
        wendle.setProcessEnvironment(environment);
        wendle.setProcessChannelMode(QProcess::SeparateChannels);
        wendle.start(QStringLiteral(WENDLE_APP));
    }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    QProcess wendle;
};

TEST_F(AppStart, WaylandSessionWithoutXWaylandIsRefusedBeforeAnythingStarts)
{
    environment.remove(u"DISPLAY"_s);
    environment.insert(u"WAYLAND_DISPLAY"_s, u"wayland-wendle-test"_s);
    environment.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
    start();
    ASSERT_TRUE(wendle.waitForFinished(10000));
    EXPECT_EQ(wendle.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wendle.exitCode(), 1);
    const QString error = QString::fromUtf8(wendle.readAllStandardError());
    EXPECT_TRUE(error.startsWith(u"Wendle cannot start: this Wayland session has no X server"_s))
        << qPrintable(error);
    // Not even the single-instance lock or the settings folder was made.
    EXPECT_TRUE(QDir(dir.filePath(u"runtime"_s)).isEmpty());
    EXPECT_TRUE(QDir(dir.filePath(u"config"_s)).isEmpty());
}

// The running program holds the API key and the user's words: a crash leaves no core file with
// them in it, even where the user allows core dumps.
TEST_F(AppStart, ACrashLeavesNoCoreFile)
{
    QFile pattern(u"/proc/sys/kernel/core_pattern"_s);
    ASSERT_TRUE(pattern.open(QIODevice::ReadOnly));
    const QByteArray corePattern = pattern.readAll().trimmed();
    if (corePattern.startsWith('|') || corePattern.startsWith('/') || corePattern.contains('%'))
        GTEST_SKIP() << "cores go to " << corePattern.constData() << ", not a file this test can look for";
    QTemporaryDir workingDir;
    ASSERT_TRUE(workingDir.isValid());
    wendle.setWorkingDirectory(workingDir.path());
    wendle.setChildProcessModifier([] {
        rlimit limit{};
        getrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_CORE, &limit);
    });
    start();
    QString error;
    ASSERT_TRUE(spinUntil(
        [&] {
            error += QString::fromUtf8(wendle.readAllStandardError());
            return error.contains(u"display platform"_s) || wendle.state() == QProcess::NotRunning;
        },
        10s));
    ASSERT_EQ(wendle.state(), QProcess::Running) << qPrintable(error);
    ::kill(pid_t(wendle.processId()), SIGABRT);
    ASSERT_TRUE(wendle.waitForFinished(30000));
    EXPECT_EQ(wendle.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(QDir(workingDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

struct PlatformCase {
    const char *name;
    std::optional<QString> qtPlatform;
    std::optional<QString> waylandDisplay;
    QString logged;
};

void PrintTo(const PlatformCase &c, std::ostream *out)
{
    *out << c.name;
}

class AppStartPlatform : public AppStart, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(AppStartPlatform, LogsThePlatformItRunsOn)
{
    const PlatformCase &c = GetParam();
    if (c.qtPlatform)
        environment.insert(u"QT_QPA_PLATFORM"_s, *c.qtPlatform);
    if (c.waylandDisplay)
        environment.insert(u"WAYLAND_DISPLAY"_s, *c.waylandDisplay);
    else
        environment.remove(u"WAYLAND_DISPLAY"_s);
    start();
    QString error;
    const bool logged = spinUntil(
        [&] {
            error += QString::fromUtf8(wendle.readAllStandardError());
            return error.contains(c.logged) || wendle.state() == QProcess::NotRunning;
        },
        10s);
    EXPECT_TRUE(logged && error.contains(c.logged)) << qPrintable(error);
    EXPECT_EQ(wendle.state(), QProcess::Running) << qPrintable(error);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, AppStartPlatform,
    ::testing::Values(PlatformCase{"X11Session", std::nullopt, std::nullopt,
                                   u"display platform: xcb (X11 session)"_s},
                      // No compositor answers at that name; the program runs on the X server all the same.
                      PlatformCase{"WaylandSessionWithXWayland", std::nullopt, u"wayland-wendle-test"_s,
                                   u"display platform: xcb (X11 through XWayland on a Wayland session)"_s},
                      PlatformCase{"UsersOwnChoice", u"offscreen"_s, std::nullopt,
                                   u"display platform: offscreen (set by QT_QPA_PLATFORM)"_s}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
