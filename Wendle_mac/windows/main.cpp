#include "AppDelegate.h"
#include "LinuxServices.h"
#include "core/Error.h"
#include "core/KeyEventSource.h"
#include "core/Logging.h"
#include "core/RecordingsFolder.h"
#include "linux/DisplayPlatform.h"
#include "linux/ProcessPrivacy.h"
#include "linux/SingleInstanceLock.h"
#include "linux/X11TitleBarTheme.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Before anything secret is read: the key, transcripts, the clipboard's contents.
    wendle::keepMemoryPrivate();

    // Qt reads the platform when the application object is made, so it is chosen before; on a
    // session where no platform of ours can run, nothing is started at all.
    const wendle::DisplayPlatformChoice platform =
        wendle::chooseDisplayPlatform(wendle::DisplayEnvironment::current());
    if (!platform.problem.isEmpty()) {
        std::fprintf(stderr, "Wendle cannot start: %s\n", qPrintable(platform.problem));
        return 1;
    }
    wendle::applyDisplayPlatform(platform);

    QApplication app(argc, argv);
    wendle::enlargeDisplaySendBuffer();
    QApplication::setApplicationName(QStringLiteral("Wendle"));
    QApplication::setOrganizationName(QStringLiteral("Wendle"));
    // The program lives in the tray; closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    wendle::installLinuxServices();

    // A second copy would record and paste every dictation twice: it ends here, asking the
    // running one to show a window (which it does only where it has no tray to be reached by).
    wendle::SingleInstanceLock instanceLock;
    try {
        if (!instanceLock.tryAcquire()) {
            wendle::SingleInstanceLock::requestShow(instanceLock.path());
            std::fprintf(stderr, "Wendle is already running.\n");
            return 1;
        }
    } catch (const wendle::Error &error) {
        std::fprintf(stderr, "Wendle could not start: %s\n", qPrintable(error.errorDescription()));
        return 1;
    }
    // Logged once this copy is the one that runs, so that a second copy says only that.
    qCInfo(wendle::lcPlatform).noquote()
        << QStringLiteral("display platform: %1 (%2)").arg(QGuiApplication::platformName(), platform.reason);

    // What an earlier run left holds the user's voice and can no longer be retried.
    const int leftovers = wendle::RecordingsFolder::removeLeftovers(wendle::RecordingsFolder::defaultPath());
    if (leftovers > 0)
        qCInfo(wendle::lcTranscribe, "removed %d recordings left by an earlier run", leftovers);

    // The title bars drawn dark over the dark windows, where the window manager asks.
    const wendle::X11TitleBarTheme titleBars;
    wendle::AppDelegate delegate(wendle::makeLinuxKeyEventSource());
    instanceLock.listenForShowRequests([&delegate] { delegate.reopen(); });
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, &delegate, &wendle::AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
