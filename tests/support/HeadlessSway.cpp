/*
 * Starts a private headless sway from a temporary folder holding its config and runtime folder,
 * then waits up to ten seconds for its Wayland socket to appear. Any setup step that fails returns
 * early and leaves socket_ empty, which isReady() reports. Under root the command is wrapped in
 * setpriv so that it runs as nobody.
 */
#include "HeadlessSway.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wendle::test {

namespace {

constexpr uid_t nobody = 65534;

} // namespace

HeadlessSway::HeadlessSway()
{
    if (!dir_.isValid())
        return;
    const QString runtime = dir_.filePath(u"runtime"_s);
    QDir().mkdir(runtime);
    QFile config(dir_.filePath(u"config"_s));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write("xwayland disable\n");
    config.close();
    const bool asRoot = getuid() == 0;
    // The compositor's own user must reach its config and own its runtime folder.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    ::chmod(QFile::encodeName(config.fileName()).constData(), 0644);
    // The runtime folder is given to nobody before its mode is narrowed to 0700, so that only the
    // compositor's user can enter it.
    if (asRoot && ::chown(QFile::encodeName(runtime).constData(), nobody, nobody) != 0)
        return;
    ::chmod(QFile::encodeName(runtime).constData(), 0700);

    QStringList command;
    if (asRoot)
        command << u"setpriv"_s << u"--reuid=nobody"_s << u"--regid=nogroup"_s << u"--clear-groups"_s;
    // env -i clears the inherited environment, so sway sees only these variables: the headless
    // backend, no input devices and the pixman renderer.
    command << u"env"_s << u"-i"_s << u"HOME="_s + dir_.path() << u"XDG_RUNTIME_DIR="_s + runtime
            << u"WLR_BACKENDS=headless"_s << u"WLR_LIBINPUT_NO_DEVICES=1"_s << u"WLR_RENDERER=pixman"_s
            << u"sway"_s << u"-c"_s << config.fileName();
    // Its log says much about the missing graphics and input hardware, little about the test.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(dir_.filePath(u"sway.log"_s));
    process_.start(command.takeFirst(), command);
    if (!process_.waitForStarted())
        return;
    // The compositor names its socket in its runtime folder once it listens.
    QString found;
    spinUntil(
        [&] {
            // The lock file shares the wayland- prefix, so it is skipped. QDir::System is needed
            // for the socket itself to be listed.
            for (const QString &name : QDir(runtime).entryList({u"wayland-*"_s}, QDir::System))
                if (!name.endsWith(u".lock"_s))
                    found = name;
            return !found.isEmpty() || process_.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(10));
    if (!found.isEmpty())
        socket_ = QFile::encodeName(runtime + u'/' + found);
}

HeadlessSway::~HeadlessSway()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // Five seconds for a clean exit after the terminate request, then a kill and a short wait to
    // reap the process.
    if (!process_.waitForFinished(5000))
        process_.kill();
    process_.waitForFinished(1000);
}

} // namespace wendle::test
