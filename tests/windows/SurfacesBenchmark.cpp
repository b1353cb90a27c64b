// What each animated surface costs the whole process while it is shown in its real window on
// the test X server, and what is left once everything is hidden again: CPU % of one core,
// wake-ups per second (context switches of every thread) and threads. Figures only; nothing
// here is a pass mark. The engine runs over fakes on the system clock, so the views animate
// and tick as they do for a user, and only the surface being measured follows it.
// WENDLE_SURFACES (a regular expression over the surfaces' names, e.g. "home.*dot|pill, rec")
// measures only the surfaces it matches, for comparing a change quickly; unset, all of them at
// a scale of 1, and at any other scale (QT_SCALE_FACTOR=2, as ctest's second run of this
// program sets it) only the animated windows and everything hidden, which are what the scale
// changes. Each row says the pixel ratio its window was painted at.

#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "status/MenuBarController.h"
#include "status/PillWindow.h"
#include "support/DictationFixture.h"
#include "support/FakeSettingsOpener.h"
#include "support/FakeSystemGrants.h"
#include "support/FakeTrayPresence.h"
#include "support/ProcessLoad.h"
#include "windows/HomeWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <optional>
#include <vector>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kSpan = 4s;
// The first frames, a fade and the window manager's mapping are not what a user keeps seeing.
constexpr auto kSettle = 700ms;

constexpr const char *kWelcome = "setup window, welcome step (rings)";
constexpr const char *kMicrophone = "setup window, microphone step (rings)";
constexpr const char *kHomeIdle = "home window, idle";
constexpr const char *kHomeRecording = "home window, recording (dot)";
constexpr const char *kHomeTranscribing = "home window, transcribing (spinner)";
constexpr const char *kTrayIdle = "tray, idle";
constexpr const char *kTrayPulse = "tray, recording (pulse)";
constexpr const char *kTrayOrbit = "tray, transcribing (orbit)";
constexpr const char *kPillRecording = "pill, recording (dot, clock)";
constexpr const char *kPillTranscribing = "pill, transcribing (spinner, seconds)";
constexpr const char *kHidden = "everything hidden (tray idle)";

class SurfacesBenchmark : public DictationFixture {
protected:
    void SetUp() override
    {
        DictationFixture::SetUp();
        systemTime.emplace(systemClock);
        qApp->installEventFilter(&frames);
        saveApiKey(u"sk-test"_s);
        Settings::transcriptionMode.write(*defaults, TranscriptionMode::onlineOnly);
        recorder->setSteadyPeak(-20.0f);
        // The microphone step shows its rings while the permission is still to be asked.
        grants.mic = MicrophonePermission::Status::undetermined;
    }

    // Whether any of these surfaces is to be measured: the steps that lead to none are skipped.
    static bool wanted(std::initializer_list<const char *> surfaces)
    {
        static const QRegularExpression filter([] {
            if (qEnvironmentVariableIsSet("WENDLE_SURFACES") || qApp->devicePixelRatio() == 1)
                return qEnvironmentVariable("WENDLE_SURFACES");
            QStringList animated;
            for (const char *surface : {kWelcome, kMicrophone, kHomeRecording, kHomeTranscribing,
                                        kPillRecording, kPillTranscribing, kHidden})
                animated << QRegularExpression::escape(QLatin1StringView(surface));
            return u"^(%1)$"_s.arg(animated.join(u'|'));
        }());
        for (const char *surface : surfaces)
            if (filter.match(QLatin1StringView(surface)).hasMatch())
                return true;
        return false;
    }

    // The window is the one shown, whose pixel ratio the row gives; the application's without one.
    void measure(const char *surface, const QWidget *window = nullptr)
    {
        if (!wanted({surface}))
            return;
        idle(kSettle);
        frames.count = 0;
        const ProcessLoad load = measureLoad(kSpan);
        const double framesPerSecond = frames.count / load.seconds;
        const qreal ratio = window ? window->devicePixelRatioF() : qApp->devicePixelRatio();
        std::printf("[benchmark] %-44s CPU %6.2f %%   %7.1f wake-ups/s   %2d threads   %5.1f frames/s   "
                    "at %gx\n",
                    surface, load.cpuPercent, load.wakeUpsPerSecond, load.threads, framesPerSecond, ratio);
        std::printf("[benchmark]   wake-ups/s by thread:");
        for (const auto &[thread, rate] : load.wakeUpsByThread)
            if (rate >= 0.5)
                std::printf("  %s %.1f", qPrintable(thread), rate);
        std::printf("\n");
        std::fflush(stdout);
        rows.push_back({surface, load, framesPerSecond, ratio});
    }

    // Counts the windows' repaints: the frames the surfaces cost.
    struct FrameCounter : QObject {
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()
                && static_cast<QWidget *>(watched)->isWindow())
                ++count;
            return false;
        }
    } frames;

    static bool exposed(QWidget *window)
    {
        return window && window->isVisible() && window->windowHandle()->isExposed();
    }

    void startTranscribing()
    {
        cloud.delay = kSettle + kSpan + 1s;
        spawnTask([this](CancellationToken) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto stopping = manager->stopAndTranscribe();
            (void)co_await std::move(stopping);
        });
        ASSERT_TRUE(spinUntil([&] { return manager->state() == DictationState::transcribing; }));
    }

    void finishTranscribing()
    {
        ASSERT_TRUE(spinUntil([&] { return manager->state() == DictationState::idle; }, 15s));
        cloud.delay = 0ms;
    }

    void TearDown() override
    {
        qApp->removeEventFilter(&frames);
        DictationFixture::TearDown();
    }

    struct Row {
        const char *surface;
        ProcessLoad load;
        double framesPerSecond;
        qreal ratio;
    };
    std::vector<Row> rows;

    SystemClock systemClock;
    std::optional<Shared<Clock>::Override> systemTime;
    Shared<DictationManager>::Override useManager{*manager};
    Shared<RecentTranscriptStore>::Override useRecents{*recents};
    Shared<ModelManager>::Override useModels{*models};
    Shared<NetworkMonitor>::Override useNetwork{*network};
    Shared<SecretStore>::Override useSecrets{secrets};
    FakeSystemGrants grants;
    FakeSettingsOpener opener;
    Shared<SettingsOpener>::Override useOpener{opener};
};

TEST_F(SurfacesBenchmark, EachSurfaceShownThenEverythingHidden)
{
    measure("nothing shown yet");

    // The setup window, as a new user meets it.
    if (wanted({kWelcome, kMicrophone})) {
        OnboardingWindowController onboarding;
        onboarding.show();
        ASSERT_TRUE(spinUntil([&] { return exposed(onboarding.window()); }));
        measure(kWelcome, onboarding.window());
        auto *getStarted = onboarding.window()->findChild<QAbstractButton *>(u"primaryButton"_s);
        ASSERT_NE(getStarted, nullptr);
        getStarted->click();
        ASSERT_TRUE(
            spinUntil([&] { return onboarding.window()->findChild<QWidget *>(u"microphoneStep"_s); }));
        measure(kMicrophone, onboarding.window());
        onboarding.window()->close();
        drainEvents();
    }

    // The home window follows the engine.
    if (wanted({kHomeIdle, kHomeRecording, kHomeTranscribing})) {
        HomeWindowController home;
        home.show();
        ASSERT_TRUE(spinUntil([&] { return exposed(home.window()); }));
        measure(kHomeIdle, home.window());
        await(manager->startRecording());
        measure(kHomeRecording, home.window());
        if (wanted({kHomeTranscribing})) {
            ASSERT_NO_FATAL_FAILURE(startTranscribing());
            measure(kHomeTranscribing, home.window());
            ASSERT_NO_FATAL_FAILURE(finishTranscribing());
        } else {
            manager->cancelRecording();
        }
        home.window()->close();
        drainEvents();
    }

    // The pill in each of its states, as its controller shows them.
    PillWindow pill;
    const QDateTime now = Clock::shared().now();
    const std::pair<const char *, PillDisplayState> pillStates[] = {
        {kPillRecording, PillDisplayState::recording(now, true)},
        {kPillTranscribing, PillDisplayState::transcribing(now.addSecs(-4))},
        {"pill, delivered", PillDisplayState::delivered()},
        {"pill, copied", PillDisplayState::copied()},
        {"pill, error with retry", PillDisplayState::error(u"The service is down"_s, true)},
    };
    for (const auto &[surface, state] : pillStates) {
        if (!wanted({surface}))
            continue;
        pill.show(state);
        ASSERT_TRUE(spinUntil([&] { return exposed(pill.panel()) && pill.panel()->windowOpacity() == 1.0; }));
        measure(surface, pill.panel());
        pill.hide();
        ASSERT_TRUE(spinUntil([&] { return !pill.panel()->isVisible(); }));
    }

    // The tray's glyph follows the engine.
    if (wanted({kTrayIdle, kTrayPulse, kTrayOrbit})) {
        FakeTrayPresence desktop{true, true};
        MenuBarController tray;
        measure(kTrayIdle);
        await(manager->startRecording());
        ASSERT_TRUE(spinUntil([&] { return tray.isPulsing(); }));
        measure(kTrayPulse);
        ASSERT_NO_FATAL_FAILURE(startTranscribing());
        ASSERT_TRUE(spinUntil([&] { return tray.isOrbiting(); }));
        measure(kTrayOrbit);
        ASSERT_NO_FATAL_FAILURE(finishTranscribing());
    }

    // Every window has been shown and is hidden again; the tray stays, idle.
    measure(kHidden);

    std::printf("[benchmark] animated surfaces at a scale of %g, %.0f s each on the system clock:\n",
                qApp->devicePixelRatio(), std::chrono::duration<double>(kSpan).count());
    std::printf("[benchmark]   %-44s %8s %12s %8s %9s %6s\n", "surface", "CPU %", "wake-ups/s", "threads",
                "frames/s", "ratio");
    for (const Row &row : rows)
        std::printf("[benchmark]   %-44s %8.2f %12.1f %8d %9.1f %5gx\n", row.surface, row.load.cpuPercent,
                    row.load.wakeUpsPerSecond, row.load.threads, row.framesPerSecond, row.ratio);
}

} // namespace
