/*
 * Tests a file lock that admits one holder at a time: a second holder, in this or another process,
 * is refused until the first is destroyed or killed. Only the holder can serve show requests, over
 * a socket beside the lock, and a lock path that cannot be opened throws.
 */
#include "linux/SingleInstanceLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace wendle;

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstIsGone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendle.lock"));
    // Held through a unique_ptr so that reset() can destroy it mid-test, releasing the lock while
    // second lives on.
    auto first = std::make_unique<SingleInstanceLock>(path);
    ASSERT_TRUE(first->tryAcquire());
    EXPECT_TRUE(first->tryAcquire()) << "taking it again in the same holder is no conflict";

    SingleInstanceLock second(path);
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_FALSE(second.isHeld());

    first.reset();
    EXPECT_TRUE(second.tryAcquire()) << "the file is left behind, but no longer locked";
}

TEST(SingleInstanceLock, LockOfAKilledProcessDoesNotBlockTheNextStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendle.lock"));
    // The child reports over this pipe whether it took the lock, so the parent tests only once the
    // lock is held.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstanceLock lock(path);
        const char held = lock.tryAcquire() ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    SingleInstanceLock next(path);
    // Refused across processes as well, while the paused child still holds it.
    EXPECT_FALSE(next.tryAcquire()) << "refused while the other process runs";

    ::kill(child, SIGKILL);
    // The retry waits for the child to end, so it does not race the release of the child's lock.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(next.tryAcquire()) << "the lock died with its holder";
    ::close(ready[0]);
    ::close(ready[1]);
}

// A later start asks the holder to show a window over a socket beside the lock. Only the holder
// listens; a socket file a crashed holder left is taken over; other bytes are no request.
TEST(SingleInstanceLock, ALaterStartAsksTheHolderToShowAWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendle.lock"));
    const QString socketPath = dir.filePath(QStringLiteral("wendle.socket"));
    EXPECT_FALSE(SingleInstanceLock::requestShow(path)) << "nothing listens yet";
    {
        // An empty file at the socket path, as a crashed holder would leave, which listening must
        // still take over.
        QFile leftOver(socketPath);
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    }

    SingleInstanceLock holder(path);
    int requests = 0;
    EXPECT_FALSE(holder.listenForShowRequests([&] { ++requests; })) << "not without the lock";
    ASSERT_TRUE(holder.tryAcquire());
    ASSERT_TRUE(holder.listenForShowRequests([&] { ++requests; }));
    EXPECT_EQ(QFile::permissions(socketPath)
                  & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup
                     | QFileDevice::WriteGroup),
              QFileDevice::Permissions{})
        << "only the user reaches it";

    QLocalSocket other;
    other.connectToServer(socketPath);
    ASSERT_TRUE(other.waitForConnected(1000));
    // These bytes are not a show request, so the holder must close the connection without counting
    // a request.
    other.write("open a file\n");
    ASSERT_TRUE(other.waitForBytesWritten(1000));
    EXPECT_TRUE(test::spinUntil([&] { return other.state() == QLocalSocket::UnconnectedState; }))
        << "the holder hangs up on what is no request";
    EXPECT_EQ(requests, 0);

    // Two requests in a row each reach the callback once, so the listener keeps serving after the
    // first.
    for (int expected : {1, 2}) {
        EXPECT_TRUE(SingleInstanceLock::requestShow(path));
        EXPECT_TRUE(test::spinUntil([&] { return requests == expected; }));
    }
}

TEST(SingleInstanceLock, UnopenableLockFileIsAClearError)
{
    SingleInstanceLock lock(QStringLiteral("/nonexistent-folder/wendle.lock"));
    EXPECT_ANY_THROW(lock.tryAcquire());
}
