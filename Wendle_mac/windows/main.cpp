#include "AppDelegate.h"
#include "LinuxServices.h"
#include "platform/Error.h"
#include "platform/KeyEventSource.h"
#include "platform/Logging.h"
#include "platform/RecordingsFolder.h"
#include "platform/SingleInstanceLock.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendle"));
    QApplication::setOrganizationName(QStringLiteral("Wendle"));
    // The program lives in the tray; closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    wendle::installLinuxServices();

    // A second copy would record and paste every dictation twice: it leaves the running one
    // alone and ends here.
    wendle::SingleInstanceLock instanceLock;
    try {
        if (!instanceLock.tryAcquire()) {
            std::fprintf(stderr, "Wendle is already running.\n");
            return 1;
        }
    } catch (const wendle::Error &error) {
        std::fprintf(stderr, "Wendle could not start: %s\n", qPrintable(error.errorDescription()));
        return 1;
    }

    // What an earlier run left holds the user's voice and can no longer be retried.
    const int leftovers = wendle::RecordingsFolder::removeLeftovers(wendle::RecordingsFolder::defaultPath());
    if (leftovers > 0)
        qCInfo(wendle::lcTranscribe, "removed %d recordings left by an earlier run", leftovers);

    wendle::AppDelegate delegate(wendle::makeLinuxKeyEventSource());
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, &delegate, &wendle::AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
