#include "RecordingsFolder.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendle {

namespace {
QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

QString RecordingsFolder::defaultPath()
{
    // Qt checks the runtime folder's owner and mode, and makes a private one when
    // XDG_RUNTIME_DIR is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/wendle-recordings");
}

void RecordingsFolder::ensurePrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw GenericError(
            QStringLiteral("Could not create the recordings folder: %1").arg(systemMessage(errno)));
    // An existing folder may have been made with a wider mode.
    if (::chmod(native.constData(), 0700) != 0)
        throw GenericError(
            QStringLiteral("Could not protect the recordings folder: %1").arg(systemMessage(errno)));
}

void RecordingsFolder::createPrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw GenericError(
            QStringLiteral("Could not create the recording file: %1").arg(systemMessage(errno)));
    ::close(fd);
}

int RecordingsFolder::removeLeftovers(const QString &path)
{
    int removed = 0;
    // Links are removed, never followed; folders are left alone, the program makes none here.
    const QDir folder(path);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace wendle
