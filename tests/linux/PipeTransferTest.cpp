// Reading a clipboard owner's data through a pipe: the time limit is on the owner's silence, so
// an owner slowed by a loaded machine still gives it all, while one that stops, or trickles
// forever, is not waited for.

#include "linux/PipeTransfer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace wendle;
using namespace std::chrono_literals;

namespace {

// The owner's end of the pipe: writes `pieces` pieces of `piece`, one every `gap`, then keeps
// the pipe open for `holdOpen` before closing it (the end of the data).
struct Owner {
    QByteArray piece;
    int pieces;
    std::chrono::milliseconds gap;
    std::chrono::milliseconds holdOpen;
};

} // namespace

TEST(PipeTransfer, ReadingGivesUpOnSilenceOrAtTheOverallLimitNotOnASlowOwner)
{
    struct Case {
        const char *name;
        Owner owner;
        std::chrono::milliseconds overallLimit;
        bool readWhole;
        std::chrono::milliseconds atMost;
    };
    const QByteArray piece(64 * 1024, 'x');
    const Case cases[] = {
        {"slow owner: each piece within the limit, all of them past it",
         {piece, 8, 100ms, 0ms},
         30s,
         true,
         30s},
        {"owner that stops answering", {piece, 1, 0ms, 30s}, 30s, false, 1500ms},
        {"owner that trickles forever", {piece, 1000, 100ms, 0ms}, 1s, false, 1900ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        std::jthread owner([fd = fds[1], o = c.owner](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // Waits as the owner's slowness, over at once when the test is done with it.
            const auto pause = [&](std::chrono::milliseconds span) {
                return !wake.wait_for(lock, stop, span, [] { return false; }) && !stop.stop_requested();
            };
            for (int i = 0; i < o.pieces && pause(o.gap); ++i)
                if (writeWithoutSigpipe(fd, o.piece.constData(), size_t(o.piece.size())) < 0)
                    break;
            pause(o.holdOpen);
            ::close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        const std::optional<QByteArray> data = readToEnd(fds[0], 300ms, start + c.overallLimit);
        const auto took = std::chrono::steady_clock::now() - start;
        ::close(fds[0]);
        owner.request_stop();

        EXPECT_EQ(data.has_value(), c.readWhole);
        if (c.readWhole) {
            EXPECT_EQ(data->size(), piece.size() * c.owner.pieces);
        }
        EXPECT_LT(took, c.atMost);
    }
}
