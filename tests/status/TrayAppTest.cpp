// The program itself in a panel: the test session's tray host reads its item, and "Quit Wendle"
// chosen there ends it cleanly, a recording in progress first. A second copy started beside it
// ends at once and leaves it working.

#include "support/TrayHostClient.h"

#include "core/RecordingsFolder.h"
#include "support/FedKeyboard.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh temporary folder, a fed keyboard device inside it, and the program
// launched through the tray host client. The client's key identifies the program's item for every
// later menu call.
class WendleInATray : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        keyboard.plug();
        // The program is pointed at the fed keyboard through WENDLE_INPUT_DEVICES, so fn presses
        // below reach it.
        environment.insert(u"WENDLE_INPUT_DEVICES"_s, keyboard.path());
        wendle.setProcessEnvironment(environment);
        // host.start launches the process and returns the item's key. An empty key means no item
        // was registered with the panel.
        key = host.start(wendle, QStringLiteral(WENDLE_APP));
        ASSERT_FALSE(key.isEmpty()) << "the program's item never reached the panel";
    }

    void TearDown() override
    {
        // Tests that quit through the panel leave the process already finished. Only a survivor is
        // killed, then waited for so it is reaped before the next test.
        if (wendle.state() != QProcess::NotRunning) {
            wendle.kill();
            wendle.waitForFinished();
        }
    }

    QString statusLine()
    {
        const QJsonArray menu = host.openMenu(key);
        host.closeMenu(key);
        // The status line is the label of the menu's third entry, index 2; the menu is closed
        // again before the label is returned.
        return menu.at(2).toObject().value(u"properties").toObject().value(u"label").toString();
    }

    void quitFromThePanel()
    {
        ASSERT_TRUE(host.click(key, u"Quit Wendle"_s));
        // Quitting must end the process within 10 s, with a normal exit and code 0.
        EXPECT_TRUE(spinUntil([&] { return wendle.state() == QProcess::NotRunning; }, 10s));
        EXPECT_EQ(wendle.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(wendle.exitCode(), 0);
    }

    // dir is declared before keyboard, so it is constructed first, and the keyboard's path can be
    // built from dir.filePath.
    QTemporaryDir dir;
    FedKeyboard keyboard{dir.filePath(u"event0"_s)};
    // A copy of the system environment is kept so the second copy can start with the same
    // variables as the first.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess wendle;
    TrayHostClient host;
    QString key;
};

TEST_F(WendleInATray, ShowsItselfAndQuits)
{
    const QJsonObject properties = host.properties(key);
    EXPECT_EQ(properties.value(u"Id").toString(), u"Wendle"_s);
    EXPECT_EQ(properties.value(u"ToolTip").toObject().value(u"title").toString(), u"Wendle"_s);
    EXPECT_EQ(statusLine(), u"Ready"_s);
    quitFromThePanel();
}

// The window manager's active window, by title.
QString activeWindowTitle()
{
    // The shell runs xprop twice: once to read the root's _NET_ACTIVE_WINDOW id, with sed
    // stripping everything up to "# ", and once to read that window's _NET_WM_NAME.
    QProcess xprop;
    xprop.start(
        u"sh"_s,
        {u"-c"_s, u"xprop -id \"$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')\" _NET_WM_NAME"_s});
    if (!xprop.waitForFinished(5000))
        return {};
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    // The title is the text between the first pair of double quotes; a line such as
    // _NET_WM_NAME(UTF8_STRING) = "About Wendle" gives About Wendle. A timeout or output with no
    // quotes gives an empty string.
    return out.section(u'"', 1, 1);
}

TEST_F(WendleInATray, AboutComesToTheFrontActive)
{
    ASSERT_TRUE(host.click(key, u"About Wendle"_s));
    EXPECT_TRUE(spinUntil([] { return activeWindowTitle() == u"About Wendle"_s; }, 10s))
        << qPrintable(activeWindowTitle());
    quitFromThePanel();
}

TEST_F(WendleInATray, QuitDuringARecordingLeavesNoFileBehind)
{
    // While the recording runs its file must exist in the default recordings folder, and quitting
    // must remove it.
    const QDir recordings(RecordingsFolder::defaultPath());
    keyboard.fn(1);
    ASSERT_TRUE(spinUntil([&] { return statusLine().startsWith(u"Recording…"_s); }, 10s))
        << "the hold never started a recording";
    ASSERT_FALSE(recordings.entryList(QDir::Files).isEmpty()) << "the recording has its file";
    quitFromThePanel();
    EXPECT_TRUE(recordings.entryList(QDir::Files).isEmpty())
        << qPrintable(recordings.entryList(QDir::Files).join(u", "_s));
}

TEST_F(WendleInATray, ASecondCopyEndsAtOnceAndTheFirstKeepsDictating)
{
    keyboard.fn(1);
    ASSERT_TRUE(spinUntil([&] { return statusLine().startsWith(u"Recording…"_s); }, 10s))
        << "the hold never started a recording";

    QProcess second;
    second.setProcessEnvironment(environment);
    // The second copy starts with the same environment while the first is recording. It must exit
    // normally with code 1, print one line to standard error, and leave the first copy running and
    // still recording.
    second.start(QStringLiteral(WENDLE_APP));
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }, 10s))
        << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardError()).trimmed(), u"Wendle is already running."_s);

    EXPECT_EQ(wendle.state(), QProcess::Running);
    EXPECT_TRUE(statusLine().startsWith(u"Recording…"_s)) << "the running copy's recording was disturbed";
    // Released, the hold ends the recording: without a key the dictation fails, and says so.
    keyboard.fn(0);
    EXPECT_TRUE(spinUntil([&] { return !statusLine().startsWith(u"Recording…"_s); }, 10s))
        << qPrintable(statusLine());
    quitFromThePanel();
}

} // namespace
