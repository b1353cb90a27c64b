#include "MenuBarController.h"

#include "core/Clock.h"
#include "core/Observation.h"
#include "engine/DictationManager.h"
#include "status/AboutDialog.h"
#include "status/Theme.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

namespace wendle {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs step at start + k × period for k = 1, 2, … on the shared clock until the task is
// cancelled. Deadlines are counted from the start, so rounding a sleep to whole milliseconds
// never drifts; deadlines already past when a late tick runs are skipped, not caught up on.
TaskHandle startTicker(std::chrono::nanoseconds period, std::function<void(std::int64_t)> step)
{
    return spawnTask([period, step = std::move(step)](CancellationToken token) -> QCoro::Task<void> {
        Clock &clock = Clock::shared();
        const auto start = clock.monotonic();
        std::int64_t k = 1;
        for (;;) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(start + k * period - clock.monotonic());
            // Named (GCC 12, see Task.h).
            auto sleeping = clock.sleep(std::max(wait, 0ms), token);
            co_await std::move(sleeping);
            token.checkCancelled();
            step(k);
            k = std::max(k + 1, (clock.monotonic() - start) / period + 1);
        }
    });
}

} // namespace

MenuBarController::MenuBarController(QObject *parent)
    : QObject(parent)
    , statusItem_(std::make_unique<QSystemTrayIcon>())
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
    statusItem_->setContextMenu(menu_.get());
    // Over StatusNotifier, Qt gives the menu a platform menu that it exports over DBusMenu;
    // on the XEmbed path our own popup shows it.
    trayTextPath_ = menu_->platformMenu() ? TrayMenu::TextPath::dbusMenu : TrayMenu::TextPath::widget;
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

    rebuildMenu();
    statusItem_->show();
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

void MenuBarController::startPulse()
{
    // Each frame is a new icon that a StatusNotifier host has to fetch and redraw, so the
    // pulse is drawn at a modest frame rate, and only while the engine records.
    pulse_ = startTicker(pulseFrameInterval, [this](std::int64_t frame) {
        const double seconds = std::chrono::duration<double>(frame * pulseFrameInterval).count();
        setGlyph(MenuBarGlyph::State::recording(), pulseOpacity(seconds));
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
