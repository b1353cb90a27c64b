/*
 * Moves bytes through pipe descriptors under deadlines. readToEnd reads until the writer closes,
 * giving up after a silence or at a fixed time, and writeAll writes a whole buffer before a
 * deadline. Both wait with poll for the milliseconds left, retry on EINTR and EAGAIN, and treat a
 * poll that returns zero as a pass that checks the deadline again. writeWithoutSigpipe makes a
 * write to a closed pipe fail with EPIPE instead of raising SIGPIPE.
 */
#include "PipeTransfer.h"

#include "core/Pasteboard.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace wendle {

namespace {

// Milliseconds left until the deadline, rounded up; 0 or less once it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    // Rounding up keeps 0.4 ms left as 1, not 0, so callers do not declare a timeout before the
    // deadline has really passed.
    return int(
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
}

} // namespace

ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    // The signal is held back for this write, and one it raised is taken off again.
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The mask changes this thread only. The SIGPIPE a failed write raises stays pending, and
    // sigtimedwait with a zero timeout consumes it before the old mask returns. errno is saved
    // because sigtimedwait overwrites it.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t written = ::write(fd, data, size);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE) {
        const timespec noWait{};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = writeError;
    return written;
}

std::optional<QByteArray> readToEnd(int fd, std::chrono::milliseconds silence,
                                    std::chrono::steady_clock::time_point giveUp)
{
    // What comes may be a password: no copy of it stays behind, in the buffer on the stack or
    // in one the whole has grown out of.
    QByteArray whole;
    char buffer[65536];
    const auto readAll = [&]() -> std::optional<QByteArray> {
        // Each chunk extends the deadline by silence, but never past giveUp. With silence 300 ms
        // and giveUp in 1 s, steady data still stops at 1 s.
        auto deadline = std::min(std::chrono::steady_clock::now() + silence, giveUp);
        for (;;) {
            const int left = millisecondsUntil(deadline);
            if (left <= 0)
                return std::nullopt;
            pollfd ready{fd, POLLIN, 0};
            const int polled = poll(&ready, 1, left);
            if (polled < 0 && errno != EINTR)
                return std::nullopt;
            if (polled <= 0)
                continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A read of 0 means the writer closed the pipe, and everything read so far is handed
            // out.
            if (got == 0)
                return std::exchange(whole, {});
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return std::nullopt;
            }
            appendForgetting(whole, QByteArrayView(buffer, got));
            deadline = std::min(std::chrono::steady_clock::now() + silence, giveUp);
        }
    };
    std::optional<QByteArray> result = readAll();
    // Runs on every exit path, since readAll returns from the lambda rather than from this
    // function.
    explicit_bzero(buffer, sizeof buffer);
    forgetBytes(whole);
    return result;
}

bool writeAll(int fd, const QByteArray &data, std::chrono::steady_clock::time_point deadline)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const int left = millisecondsUntil(deadline);
        if (left <= 0)
            return false;
        pollfd ready{fd, POLLOUT, 0};
        const int polled = poll(&ready, 1, left);
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        // A partial write advances written and the loop polls again. On failure the bytes already
        // written stay in the pipe.
        const ssize_t n = writeWithoutSigpipe(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace wendle
