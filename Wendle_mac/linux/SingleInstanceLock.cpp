#include "SingleInstanceLock.h"

#include "core/Error.h"
#include "core/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wendle {

namespace {

// The whole request; anything else on the socket is ignored.
constexpr QByteArrayView showRequest = "show\n";
constexpr int requestWaitMs = 1000;

} // namespace

SingleInstanceLock::SingleInstanceLock(QString path)
    : path_(std::move(path))
{}

SingleInstanceLock::~SingleInstanceLock()
{
    if (server_) {
        server_->close();
        server_.reset();
    }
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

QString SingleInstanceLock::socketPath(const QString &lockPath)
{
    return QFileInfo(lockPath).absolutePath() + QStringLiteral("/wendle.socket");
}

bool SingleInstanceLock::listenForShowRequests(std::function<void()> onShowRequested)
{
    if (fd_ < 0)
        return false;
    const QString path = socketPath(path_);
    auto server = std::make_unique<QLocalServer>();
    // Only this user may connect. A socket left by a copy that crashed is removed: holding the
    // lock, this copy is the only one that may listen there.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("a later start cannot reach this one (%1): %2")
                                               .arg(path, server->errorString());
        return false;
    }
    QObject::connect(
        server.get(), &QLocalServer::newConnection, server.get(),
        [server = server.get(), onShowRequested = std::move(onShowRequested)] {
            while (QLocalSocket *connection = server->nextPendingConnection()) {
                QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
                QObject::connect(connection, &QLocalSocket::readyRead, connection,
                                 [connection, onShowRequested] {
                                     if (connection->bytesAvailable() < showRequest.size())
                                         return;
                                     // One short line; whatever a peer sends after
                                     // it is not read.
                                     const QByteArray request = connection->read(showRequest.size());
                                     connection->disconnectFromServer();
                                     if (request == showRequest)
                                         onShowRequested();
                                 });
            }
        });
    server_ = std::move(server);
    return true;
}

bool SingleInstanceLock::requestShow(const QString &lockPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(lockPath));
    if (!socket.waitForConnected(requestWaitMs))
        return false;
    socket.write(showRequest.data(), showRequest.size());
    const bool sent = socket.waitForBytesWritten(requestWaitMs);
    socket.disconnectFromServer();
    return sent;
}

} // namespace wendle
