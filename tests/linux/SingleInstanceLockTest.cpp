#include "linux/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace wendle;

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstIsGone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendle.lock"));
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
    EXPECT_FALSE(next.tryAcquire()) << "refused while the other process runs";

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(next.tryAcquire()) << "the lock died with its holder";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(SingleInstanceLock, UnopenableLockFileIsAClearError)
{
    SingleInstanceLock lock(QStringLiteral("/nonexistent-folder/wendle.lock"));
    EXPECT_ANY_THROW(lock.tryAcquire());
}
