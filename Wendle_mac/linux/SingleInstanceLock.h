#pragma once

#include <QString>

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

private:
    QString path_;
    int fd_ = -1;
};

} // namespace wendle
