// Prints what the pill costs the whole program while it shows recording (dot and clock) and
// transcribing (spinner and seconds), and how long from the engine's state change until the
// pill's window is mapped on the X server. Figures only; nothing here is a pass mark.

#include "PillControllerFixture.h"
#include "support/ProcessLoad.h"

#include <QElapsedTimer>

#include <cstdio>
#include <vector>

// Xlib's macros clash with Qt's names: its headers come last.
#include "support/XServer.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle {
namespace {

// The controller and a manager over fakes, on the system clock so the pill animates and ticks
// as it does for the user.
class PillBenchmark : public test::PillControllerFixture {
protected:
    bool onSystemClock() const override { return true; }

    Window pill() const { return test::XServer::id(*controller->window().panel()); }

    // CPU time of this process per second of wall time, over the given span.
    static double cpuPerSecond(std::chrono::milliseconds span)
    {
        // Percent of a core is tens of milliseconds per second.
        return 10.0 * test::measureLoad(span).cpuPercent;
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
    test::printTimings("state change to pill mapped", mapped);

    const double idle = cpuPerSecond(3s);
    std::printf("%-48s %7.1f ms CPU per second\n", "pill hidden (baseline)", idle);

    test::await(manager->startRecording());
    ASSERT_TRUE(test::spinUntil([&] { return controller->window().panel()->windowOpacity() == 1.0; }));
    std::printf("%-48s %7.1f ms CPU per second\n", "showing recording (dot, clock)", cpuPerSecond(5s));

    cloud.delay = 10s;
    spawnTask([engine = manager.get()](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto stopping = engine->stopAndTranscribe();
        (void)co_await std::move(stopping);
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
