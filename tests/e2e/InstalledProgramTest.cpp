// The program as `cmake --install` lays it out, started on a KDE session (tools/wayland-session.sh
// kwin): the desktop entry it installs is what KWin reads to lend it the fake-input keyboard,
// also under a prefix whose path the entry has to quote, and what GLib's launchers read.

#include "support/ProgramEnvironment.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

TEST(InstalledProgramOnKde, ItsDesktopEntryLetsKWinTakeItsPasteKeys)
{
    const QString applications = qEnvironmentVariable("WENDLE_WAYLAND_APPLICATIONS");
    ASSERT_FALSE(applications.isEmpty()) << "run inside tools/wayland-session.sh kwin";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A quote, but no space: the entry must quote a path for any reserved character.
    const QString prefix = dir.filePath(u"o'neil"_s);

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(WENDLE_CMAKE),
                  {u"--install"_s, QStringLiteral(WENDLE_BUILD_DIR), u"--prefix"_s, prefix});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();
    // GNOME's and other GLib launchers start what the entry names, as GLib reads it.
    QProcess glib;
    glib.setProcessChannelMode(QProcess::MergedChannels);
    glib.start(u"/usr/bin/python3"_s,
               {u"-c"_s,
                u"import sys, gi\n"
                "gi.require_version('Gio', '2.0')\n"
                "from gi.repository import Gio, GLib\n"
                "entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                "print(GLib.shell_parse_argv(entry.get_commandline())[1][0])"_s,
                prefix + u"/share/applications/wendle.desktop"_s});
    ASSERT_TRUE(glib.waitForFinished(30000));
    const QString started = QString::fromUtf8(glib.readAll()).trimmed();
    EXPECT_EQ(started, prefix + u"/bin/wendle"_s) << qPrintable(started);
    // The session's KWin reads the user's own entries: the installed one stands there as it
    // would under $XDG_DATA_DIRS.
    ASSERT_TRUE(
        QFile::copy(prefix + u"/share/applications/wendle.desktop"_s, applications + u"/wendle.desktop"_s));

    const QProcessEnvironment environment = privateProgramEnvironment(dir);
    ASSERT_FALSE(environment.isEmpty());
    QProcess wendle;
    wendle.setProcessEnvironment(environment);
    wendle.start(prefix + u"/bin/wendle"_s);

    const QString lent = u"paste: native Wayland programs through KWin's fake-input keyboard"_s;
    QString log;
    spinUntil(
        [&] {
            log += QString::fromUtf8(wendle.readAllStandardError());
            return log.contains(lent) || log.contains(u"key poster:"_s)
                || wendle.state() == QProcess::NotRunning;
        },
        20s);
    EXPECT_TRUE(log.contains(lent)) << qPrintable(log);
    wendle.kill();
    wendle.waitForFinished();
}

} // namespace
