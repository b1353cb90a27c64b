#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace wendle {

// Keeps a second copy of the program from running in the same user session, where both would
// record and paste every dictation. The lock is an advisory lock (flock) on a file in the
// per-user runtime folder: the kernel drops it when the holder exits, however it ends, so a
// crashed run never blocks the next start.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(QString path = defaultPath());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // "<XDG runtime dir>/wendle.lock".
    static QString defaultPath();

    // Takes the lock without waiting; false when another process holds it. Throws GenericError
    // when the lock file cannot be opened.
    bool tryAcquire();
    bool isHeld() const { return fd_ >= 0; }
    QString path() const { return path_; }

    // The holder listens on a socket beside the lock file for a later start's request to show
    // a window: on a desktop without a tray, starting the program again is the one way back to
    // its windows. onShowRequested runs on the main thread. False when the socket cannot be
    // made (logged); without the lock nothing is listened for.
    bool listenForShowRequests(std::function<void()> onShowRequested);

    // From a start refused the lock: asks the holder of the lock at lockPath to show a window.
    // True once the request is handed over; false when nothing listens (an older copy, or one
    // still starting).
    static bool requestShow(const QString &lockPath);

private:
    static QString socketPath(const QString &lockPath);

    QString path_;
    int fd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace wendle
