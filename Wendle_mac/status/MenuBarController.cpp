#include "MenuBarController.h"

#include "core/Clock.h"
#include "core/Observation.h"
#include "core/TrayPresence.h"
#include "engine/DictationManager.h"
#include "status/AboutDialog.h"
#include "status/Theme.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QSystemTrayIcon>

#include <algorithm>
#include <array>
#include <cmath>

namespace wendle {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs step(k) at start + deadline(k) for k = 1, 2, … on the shared clock until the task is
// cancelled; deadline grows with k. Deadlines are counted from the start, so rounding a sleep to
// whole milliseconds never drifts; deadlines already past when a late step runs are skipped, not
// caught up on.
TaskHandle startTicker(std::function<std::chrono::nanoseconds(std::int64_t)> deadline,
                       std::function<void(std::int64_t)> step)
{
    return spawnTask([deadline = std::move(deadline),
                      step = std::move(step)](CancellationToken token) -> QCoro::Task<void> {
        Clock &clock = Clock::shared();
        const auto start = clock.monotonic();
        std::int64_t k = 1;
        for (;;) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(start + deadline(k) - clock.monotonic());
            // Named (GCC 12, see Task.h).
            auto sleeping = clock.sleep(std::max(wait, 0ms), token);
            co_await std::move(sleeping);
            token.checkCancelled();
            step(k);
            const auto elapsed = clock.monotonic() - start;
            do
                ++k;
            while (deadline(k) <= elapsed);
        }
    });
}

TaskHandle startTicker(std::chrono::nanoseconds period, std::function<void(std::int64_t)> step)
{
    return startTicker([period](std::int64_t k) { return k * period; }, std::move(step));
}

} // namespace

MenuBarController::MenuBarController(QObject *parent)
    : QObject(parent)
    , tray_(&TrayPresence::shared())
    , menu_(std::make_unique<TrayMenu>())
{
    terminate = [] { QApplication::quit(); };
    setGlyph(MenuBarGlyph::State::idle());

    connect(menu_->showHome(), &QAction::triggered, this, &MenuBarController::openHome);
    connect(menu_->retryLast(), &QAction::triggered, this, &MenuBarController::retryLast);
    connect(menu_->cancelCurrent(), &QAction::triggered, this, &MenuBarController::cancelCurrent);
    connect(menu_->preferences(), &QAction::triggered, this, &MenuBarController::openPreferences);
    connect(menu_->about(), &QAction::triggered, this, &MenuBarController::openAbout);
    connect(menu_->quit(), &QAction::triggered, this, &MenuBarController::quit);

    // Our own popup and a StatusNotifier host's AboutToShow both come here. The menu does not
    // change while it is open; while it is closed it also follows the engine (applyState), for
    // hosts that show it without asking first.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        menuOpen_ = true;
        fillMenu(true);
    });
    // A theme change while idle must reach the icon and the status dot at once, not at the
    // next change of the engine.
    connect(menu_.get(), &TrayMenu::paletteChanged, this, [this] {
        setGlyph(glyph_, glyphOpacity_);
        if (!menuOpen_)
            fillMenu(false);
    });
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        menuOpen_ = false;
        menu_->setTextPath(trayTextPath_);
    });

    rebuildMenu();
    connect(tray_, &TrayPresence::changed, this, &MenuBarController::followTray);
    followTray();
    follow();
    applyState();
}

MenuBarController::~MenuBarController()
{
    stopAnimations();
    // The tray icon first: it refers to the menu.
    statusItem_.reset();
    delete about_.data();
}

void MenuBarController::followTray()
{
    if (const TrayPresence *tray = tray_.data(); !statusItem_ && tray != nullptr && tray->any())
        makeStatusItem();
    const bool shown = isShownInTray();
    if (shown == shownInTray_)
        return;
    shownInTray_ = shown;
    Q_EMIT shownInTrayChanged(shown);
}

bool MenuBarController::isShownInTray() const
{
    // Qt keeps an icon on the path it took; a StatusNotifier item registers again with a
    // watcher that comes back, an XEmbed icon docks again in a tray that comes back.
    const TrayPresence *tray = tray_.data();
    if (!statusItem_ || tray == nullptr)
        return false;
    return trayTextPath_ == TrayMenu::TextPath::dbusMenu ? tray->statusNotifierHost() : tray->xembedTray();
}

void MenuBarController::makeStatusItem()
{
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusItem_->setContextMenu(menu_.get());
    // Over StatusNotifier, Qt gives the menu a platform menu that it exports over DBusMenu;
    // on the XEmbed path our own popup shows it.
    trayTextPath_ = menu_->platformMenu() ? TrayMenu::TextPath::dbusMenu : TrayMenu::TextPath::widget;
    if (!menuOpen_)
        menu_->setTextPath(trayTextPath_);
    // A left click opens the menu too, as our own popup; the context click is the tray's own
    // affair.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Trigger)
                    return;
                menu_->setTextPath(TrayMenu::TextPath::widget);
                menu_->popup(QCursor::pos());
            });
    statusItem_->setIcon(MenuBarGlyph::icon(glyph_, MenuBarGlyph::labelColor(), glyphOpacity_));
    setToolTip();
    statusItem_->show();
}

void MenuBarController::follow()
{
    followObservation(
        this,
        [] {
            const DictationManager &engine = DictationManager::shared();
            (void)engine.state();
            (void)engine.error();
            (void)engine.failedAudioURL();
        },
        [this] { applyState(); });
}

void MenuBarController::applyState()
{
    stopAnimations();
    const DictationManager &engine = DictationManager::shared();
    if (!menuOpen_)
        fillMenu(false);
    const DictationState state = engine.state();
    setToolTip();
    if (engine.error() && state == DictationState::idle) {
        setGlyph(MenuBarGlyph::State::error());
        return;
    }
    switch (state) {
    case DictationState::idle:
        setGlyph(MenuBarGlyph::State::idle());
        break;
    case DictationState::recording:
        setGlyph(MenuBarGlyph::State::recording());
        startPulse();
        break;
    case DictationState::transcribing:
        startOrbit();
        break;
    }
}

// The menu's status line is cut to one line; the tray's tooltip carries a failure's whole
// message.
void MenuBarController::setToolTip()
{
    const DictationManager &engine = DictationManager::shared();
    QString text = u"Wendle"_s;
    if (engine.error() && engine.state() == DictationState::idle)
        text += u"\n"_s + TrayMenu::statusLine(TrayMenu::EngineState::idle(engine.error())).text;
    if (!statusItem_)
        return;
    if (trayTextPath_ == TrayMenu::TextPath::widget)
        text = TrayMenu::toolTipText(text);
    if (statusItem_->toolTip() != text)
        statusItem_->setToolTip(text);
}

void MenuBarController::stopAnimations()
{
    pulse_.reset();
    orbit_.reset();
}

void MenuBarController::setGlyph(const MenuBarGlyph::State &state, double opacity)
{
    glyph_ = state;
    glyphOpacity_ = opacity;
    if (statusItem_)
        statusItem_->setIcon(MenuBarGlyph::icon(state, MenuBarGlyph::labelColor(), opacity));
    ++iconUpdates_;
    Q_EMIT iconChanged();
}

double MenuBarController::pulseOpacity(double seconds)
{
    const QEasingCurve &ease = Theme::ease().curve;
    constexpr double half = 0.6;
    const double phase = std::fmod(std::max(seconds, 0.0), 2 * half) / half;
    const double progress = phase <= 1 ? phase : 2 - phase;
    return 1.0 - 0.6 * ease.valueForProgress(progress);
}

const std::vector<MenuBarController::PulseStep> &MenuBarController::pulseSteps()
{
    static const std::vector<PulseStep> cycle = [] {
        const double half = std::chrono::duration<double>(pulseCycle).count() / 2;
        // Full opacity down to 0.4.
        constexpr double depth = 0.6;
        auto level = [&](int k) { return 1.0 - depth * k / pulseLevels; };
        // When the falling half's opacity reaches the midpoint between levels k and k + 1; the
        // eased opacity only falls there, so halving the interval finds it.
        auto crossing = [&](int k) {
            const double target = 1.0 - depth * (k + 0.5) / pulseLevels;
            double early = 0, late = half;
            for (int i = 0; i < 60; ++i) {
                const double mid = (early + late) / 2;
                (pulseOpacity(mid) > target ? early : late) = mid;
            }
            return (early + late) / 2;
        };
        auto at = [](double seconds) {
            return std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
        };
        std::array<double, pulseLevels> crossings{};
        for (int k = 0; k < pulseLevels; ++k)
            crossings[size_t(k)] = crossing(k);
        std::vector<PulseStep> steps;
        steps.reserve(2 * pulseLevels);
        for (int k = 0; k < pulseLevels; ++k)
            steps.push_back({at(crossings[size_t(k)]), level(k + 1)});
        for (int k = pulseLevels - 1; k >= 0; --k)
            steps.push_back({at(2 * half - crossings[size_t(k)]), level(k)});
        return steps;
    }();
    return cycle;
}

void MenuBarController::startPulse()
{
    // Each frame is a new icon that a StatusNotifier host has to fetch and redraw, so the pulse
    // hands one over only when its eased opacity reaches the next of a few even levels: the
    // slow ends of each half cost no icons that look like the last one, and the fast middle
    // moves no further a step than the levels are apart.
    const std::vector<PulseStep> &steps = pulseSteps();
    const auto count = std::int64_t(steps.size());
    pulse_ = startTicker(
        [&steps, count](std::int64_t k) {
            return (k - 1) / count * pulseCycle + steps[size_t((k - 1) % count)].at;
        },
        [this, &steps, count](std::int64_t k) {
            setGlyph(MenuBarGlyph::State::recording(), steps[size_t((k - 1) % count)].opacity);
        });
}

void MenuBarController::startOrbit()
{
    orbitAngle_ = -90;
    setGlyph(MenuBarGlyph::State::transcribing(orbitAngle_));
    orbit_ = startTicker(orbitStepInterval, [this](std::int64_t) { orbitTick(); });
}

void MenuBarController::orbitTick()
{
    orbitAngle_ = std::fmod(orbitAngle_, 360.0) + 360.0 / 12;
    setGlyph(MenuBarGlyph::State::transcribing(orbitAngle_));
}

void MenuBarController::rebuildMenu()
{
    fillMenu(true);
}

void MenuBarController::fillMenu(bool opening)
{
    const DictationManager &engine = DictationManager::shared();
    // A refresh while the menu is closed has no moment of opening to time a recording from.
    menu_->apply({
        .state = engine.state(),
        .error = engine.error(),
        .hasFailedRecording = engine.failedAudioURL().has_value(),
        .recordingStartedAt = engine.recordingStartedAt(),
        .now = opening ? std::optional(Clock::shared().now()) : std::nullopt,
    });
}

void MenuBarController::retryLast()
{
    spawnTask([](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto retrying = DictationManager::shared().retryLast();
        (void)co_await std::move(retrying);
    });
}

void MenuBarController::cancelCurrent()
{
    DictationManager::shared().cancelRecording();
}

void MenuBarController::openPreferences()
{
    if (onOpenPreferences)
        onOpenPreferences();
}

void MenuBarController::openHome()
{
    if (onOpenHome)
        onOpenHome();
}

void MenuBarController::openAbout()
{
    if (!about_)
        about_ = new AboutDialog();
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void MenuBarController::quit()
{
    DictationManager::shared().cancelRecording();
    if (terminate)
        terminate();
}

} // namespace wendle
