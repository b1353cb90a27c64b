// Figures of the tray, printed, never asserted: the whole program's wake-ups and CPU while the
// engine is idle, and the icon updates a StatusNotifier panel receives, with their CPU cost,
// while the glyph pulses (recording) and orbits (transcribing). Runs under the test services,
// whose tray host counts the icon updates as a panel sees them.

#include "MenuBarFixture.h"
#include "core/UserDefaults.h"
#include "engine/Settings.h"
#include "support/ProcessLoad.h"
#include "support/TrayHostClient.h"

#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kWindow = 5s;

double seconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration<double>(duration).count();
}

} // namespace

TEST(TrayBenchmark, WholeProgramWhileIdle)
{
    // A user who has finished the setup: the tray item alone, no window and its animations.
    FileUserDefaults settings(FileUserDefaults::defaultPath());
    settings.set(Settings::onboardingCompleted.key(), true);
    const auto forget = qScopeGuard([&] { settings.remove(Settings::onboardingCompleted.key()); });
    QProcess wendle;
    TrayHostClient host;
    const QString key = host.start(wendle, QStringLiteral(WENDLE_APP));
    ASSERT_FALSE(key.isEmpty());
    idle(1s); // start-up settles
    const int iconsBefore = host.item(key).value(u"iconUpdates").toInt();
    const auto before = threadsOf(wendle.processId());
    idle(kWindow);
    const auto after = threadsOf(wendle.processId());
    EXPECT_FALSE(after.empty()) << "the program has ended";
    const int icons = host.item(key).value(u"iconUpdates").toInt() - iconsBefore;
    wendle.terminate();
    wendle.waitForFinished(5000);

    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    qint64 switches = 0;
    qint64 ticks = 0;
    std::printf("[benchmark] tray, whole program idle over %.0f s:\n", seconds(kWindow));
    for (const auto &[tid, counts] : after) {
        const auto earlier = before.find(tid);
        const qint64 s = counts.switches - (earlier != before.end() ? earlier->second.switches : 0);
        const qint64 t = counts.cpuTicks - (earlier != before.end() ? earlier->second.cpuTicks : 0);
        switches += s;
        ticks += t;
        if (s > 0)
            std::printf("[benchmark]   thread %-16s %s: %.1f wake-ups/s\n", qPrintable(counts.name),
                        tid == wendle.processId() ? "(main)" : "      ", double(s) / seconds(kWindow));
    }
    std::printf("[benchmark]   all %zu threads: %.1f wake-ups/s, CPU %.2f %%, icon updates %d\n",
                after.size(), double(switches) / seconds(kWindow),
                100.0 * double(ticks) / double(ticksPerSecond) / seconds(kWindow), icons);
}

// The animations in real time, the engine driven by fakes, the icons counted by the panel.
class TrayAnimationBenchmark : public MenuBarFixture {
protected:
    void SetUp() override
    {
        MenuBarFixture::SetUp();
        key = host.itemOf(QCoreApplication::applicationPid());
        ASSERT_FALSE(key.isEmpty());
    }

    struct Figures {
        double iconsPerSecond;
        double hostIconsPerSecond;
        double cpuPercent;
        double switchesPerSecond;
    };

    Figures measure()
    {
        idle(300ms);
        host.call(u"ResetCounts"_s, {key});
        const int icons = controller->iconUpdates();
        const ProcessLoad load = measureLoad(kWindow);
        const double window = seconds(kWindow);
        Figures figures{
            double(controller->iconUpdates() - icons) / window,
            double(host.item(key).value(u"iconUpdates").toInt()) / window,
            load.cpuPercent,
            load.wakeUpsPerSecond,
        };
        return figures;
    }

    static void print(const char *what, const Figures &f)
    {
        std::printf("[benchmark] tray, %s: %.1f icons/s handed to the tray, %.1f icons/s read by the panel, "
                    "CPU %.2f %%, %.1f context switches/s (whole test process)\n",
                    what, f.iconsPerSecond, f.hostIconsPerSecond, f.cpuPercent, f.switchesPerSecond);
    }

    TrayHostClient host;
    QString key;
};

TEST_F(TrayAnimationBenchmark, IdleRecordingAndTranscribing)
{
    // The fixture's virtual clock gives way to the system clock: the animations and the fake
    // engine's transcription run in real time.
    systemTime.emplace(systemClock);
    print("idle (baseline)", measure());

    startRecording();
    print("recording (pulse)", measure());
    controller->cancelCurrent();
    settle();

    // The recorder's meter runs in real time too: speak a moment before the release.
    startRecording();
    idle(300ms);
    cloud.delay = 7s;
    spawnTask([this](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto stopping = manager->stopAndTranscribe();
        (void)co_await std::move(stopping);
    });
    settle();
    EXPECT_TRUE(controller->isOrbiting());
    print("transcribing (orbit)", measure());
    // The engine goes with the test: let the transcription end first.
    EXPECT_TRUE(spinUntil([&] { return manager->state() == DictationState::idle; }, 10s));
}
