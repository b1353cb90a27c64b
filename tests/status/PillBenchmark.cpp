// Prints what the pill costs the whole program while it shows recording (dot and clock) and
// transcribing (spinner and seconds), and how long from the engine's state change until the
// pill's window is mapped on the X server. Figures only; nothing here is a pass mark.

#include "PillControllerFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

// Xlib's macros clash with Qt's names: its headers come last.
#include "PillX11Support.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle {
namespace {

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s median %7.2f ms   min %7.2f ms   max %7.2f ms   (n=%zu)\n", what, ms[ms.size() / 2],
                ms.front(), ms.back(), ms.size());
}

// The controller and a manager over fakes, on the system clock so the pill animates and ticks
// as it does for the user.
class PillBenchmark : public test::PillControllerFixture {
protected:
    bool onSystemClock() const override { return true; }

    Window pill() const { return test::XServer::id(*controller->window().panel()); }

    // CPU time of this process per second of wall time, over the given span.
    static double cpuPerSecond(std::chrono::milliseconds span)
    {
        // A blocking event loop, as the program runs: spinning would count the spin itself.
        QEventLoop loop;
        QTimer::singleShot(span, &loop, &QEventLoop::quit);
        QElapsedTimer wall;
        const double before = processCpuMs();
        wall.start();
        loop.exec();
        return (processCpuMs() - before) / (double(wall.nsecsElapsed()) / 1e9);
    }

    test::XServer x;
};

TEST_F(PillBenchmark, CpuWhileShownAndTimeUntilMapped)
{
    ASSERT_TRUE(x.isOpen());
    std::printf("\nFloating pill\n");

    std::vector<double> mapped;
    QElapsedTimer sinceChange;
    auto subscription = manager->observeState([&] {
        if (manager->state() == DictationState::recording)
            sinceChange.start();
    });
    for (int i = 0; i < 15; ++i) {
        test::await(manager->startRecording());
        ASSERT_TRUE(test::spinUntil([&] {
            x.sync();
            return x.isViewable(pill());
        }));
        mapped.push_back(double(sinceChange.nsecsElapsed()) / 1e6);
        manager->cancelRecording();
        ASSERT_TRUE(test::spinUntil([&] { return !x.isViewable(pill()); }));
    }
    report("state change to pill mapped", mapped);

    const double idle = cpuPerSecond(3s);
    std::printf("%-48s %7.1f ms CPU per second\n", "pill hidden (baseline)", idle);

    test::await(manager->startRecording());
    ASSERT_TRUE(test::spinUntil([&] { return controller->window().panel()->windowOpacity() == 1.0; }));
    std::printf("%-48s %7.1f ms CPU per second\n", "showing recording (dot, clock)", cpuPerSecond(5s));

    cloud.delay = 10s;
    spawnTask([engine = manager.get()](CancellationToken) -> QCoro::Task<void> {
        (void)co_await engine->stopAndTranscribe();
    });
    ASSERT_TRUE(test::spinUntil([&] {
        const auto &shown = controller->window().currentState();
        return shown && shown->kind() == PillDisplayState::Case::transcribing;
    }));
    test::spinFor(3s); // past 3 s, so the seconds are showing and ticking
    std::printf("%-48s %7.1f ms CPU per second\n", "showing transcribing (spinner, seconds)",
                cpuPerSecond(5s));
    ASSERT_TRUE(test::spinUntil([&] { return manager->state() == DictationState::idle; }, 10s));
}

} // namespace
} // namespace wendle
