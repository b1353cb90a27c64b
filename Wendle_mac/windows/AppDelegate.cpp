#include "AppDelegate.h"

#include "HomeWindowController.h"
#include "PreferencesWindowController.h"

#include "core/Logging.h"
#include "core/Task.h"
#include "engine/AppSettings.h"
#include "engine/DictationManager.h"
#include "engine/HotkeyMonitor.h"
#include "engine/NetworkMonitor.h"
#include "engine/Settings.h"
#include "onboarding/OnboardingWindowController.h"
#include "status/MenuBarController.h"

#include "status/PillController.h"

#include <QPointer>
#include <QWidget>

namespace wendle {

AppDelegate::AppDelegate(std::unique_ptr<KeyEventSource> keyEvents, QObject *parent)
    : QObject(parent)
    , onboardingController_(std::make_unique<OnboardingWindowController>())
    , preferencesController_(std::make_unique<PreferencesWindowController>())
    , homeController_(std::make_unique<HomeWindowController>())
    , hotkeyMonitor_(std::make_unique<HotkeyMonitor>(std::move(keyEvents)))
{}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    AppSettings::registerModeDefault();
    AppSettings::migrateTranscriptionModel();
    (void)NetworkMonitor::shared();
    // Creating the tray item brings the shared dictation manager into being: the item follows
    // it from the start.
    menuBarController_ = std::make_unique<MenuBarController>();
    menuBarController_->onOpenPreferences = showController(&AppDelegate::openPreferences);
    menuBarController_->onOpenHome = showController(&AppDelegate::openHome);
    preferencesController_->onShowOnboarding = showController(&AppDelegate::openOnboarding);
    // The home window's "Preferences…" reaches the same preferences window as the tray's.
    homeController_->onOpenPreferences = showController(&AppDelegate::openPreferences);
    homeController_->onShowOnboarding = showController(&AppDelegate::openOnboarding);
    onboardingController_->onDidFinish = showController(&AppDelegate::openHome);
    onboardingController_->onClosedByHand = showController(&AppDelegate::setupClosedByHand);
    // The tray's menu is the other place to quit: while no tray shows the item, the home window
    // offers the tray's own Quit (a running recording is cancelled first).
    homeController_->onQuit = showController(&AppDelegate::quit);
    connect(menuBarController_.get(), &MenuBarController::shownInTrayChanged, this, &AppDelegate::followTray);
    followTray();
    pillController_ = std::make_unique<PillController>();
    pillController_->isTrayShown = [self = QPointer(this)] {
        const AppDelegate *delegate = self.data();
        return delegate != nullptr && delegate->menuBarController_
            && delegate->menuBarController_->isShownInTray();
    };
    hotkeyMonitor_->setOnHoldStarted(&AppDelegate::holdStartedHandler);
    hotkeyMonitor_->setOnHoldEnded(&AppDelegate::holdEndedHandler);
    hotkeyMonitor_->start();
    const bool trayShown = menuBarController_->isShownInTray();
    if (!trayShown) {
        // Said once: the icon is made as soon as a tray comes up.
        qCWarning(lcPlatform,
                  "no system tray on this desktop: the home window opens instead, and the "
                  "tray icon appears once a tray does");
    }
    if (!Settings::onboardingCompleted.read())
        onboardingController_->show();
    else if (!trayShown)
        // Without a tray nothing else would show that the program runs; the home window's
        // "Preferences…" reaches every setting.
        openHome();
}

void AppDelegate::followTray()
{
    homeController_->setOffersQuit(!menuBarController_->isShownInTray());
}

void AppDelegate::quit()
{
    if (menuBarController_)
        menuBarController_->quit();
}

void AppDelegate::setupClosedByHand()
{
    // With no tray and no other window of ours open, nothing would show that the program runs
    // and only starting it again would reach it: a setup closed before it was finished ends it.
    if (!menuBarController_ || menuBarController_->isShownInTray())
        return;
    for (const QWidget *window : {homeController_->window(), preferencesController_->window()})
        if (window != nullptr && window->isVisible())
            return;
    quit();
}

std::function<void()> AppDelegate::showController(void (AppDelegate::*open)())
{
    return [self = QPointer(this), open] {
        if (self)
            (self.data()->*open)();
    };
}

void AppDelegate::openPreferences()
{
    preferencesController_->show();
}

void AppDelegate::openOnboarding()
{
    onboardingController_->show();
}

void AppDelegate::openHome()
{
    homeController_->show();
}

void AppDelegate::reopen()
{
    if (!menuBarController_ || menuBarController_->isShownInTray())
        return;
    if (!Settings::onboardingCompleted.read())
        openOnboarding();
    else
        openHome();
}

void AppDelegate::holdStartedHandler()
{
    spawnTask([](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto starting = DictationManager::shared().startRecording();
        co_await std::move(starting);
    });
}

void AppDelegate::holdEndedHandler(double)
{
    spawnTask([](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto stopping = DictationManager::shared().stopAndTranscribe();
        (void)co_await std::move(stopping);
    });
}

} // namespace wendle
