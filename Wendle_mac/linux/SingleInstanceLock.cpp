#include "SingleInstanceLock.h"

#include "core/Error.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wendle {

SingleInstanceLock::SingleInstanceLock(QString path)
    : path_(std::move(path))
{}

SingleInstanceLock::~SingleInstanceLock()
{
    // Closing the descriptor releases the lock; the file stays, so that a start racing with
    // this exit locks the same inode rather than a new one.
    if (fd_ >= 0)
        ::close(fd_);
}

QString SingleInstanceLock::defaultPath()
{
    // Qt checks the runtime folder's owner and mode, and makes a private one when
    // XDG_RUNTIME_DIR is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/wendle.lock");
}

bool SingleInstanceLock::tryAcquire()
{
    if (fd_ >= 0)
        return true;
    const int fd =
        ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw GenericError(QStringLiteral("Could not open the lock file %1: %2")
                               .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace wendle
