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
#include <QSystemTrayIcon>

namespace wendle {

AppDelegate::AppDelegate(std::unique_ptr<KeyEventSource> keyEvents, QObject *parent)
    : QObject(parent)
    , onboardingController_(std::make_unique<OnboardingWindowController>())
    , preferencesController_(std::make_unique<PreferencesWindowController>())
    , homeController_(std::make_unique<HomeWindowController>())
    , hotkeyMonitor_(std::make_unique<HotkeyMonitor>(std::move(keyEvents)))
{
    isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    AppSettings::registerModeDefault();
    AppSettings::migrateTranscriptionModel();
    (void)NetworkMonitor::shared();
    // Asked before the tray item exists: Qt answers through a StatusNotifier item of its own
    // making, and when one is made beside ours, the panel never gets ours (measured: the tray
    // host on the test bus never read it).
    const bool trayShown = isTrayAvailable();
    trayShown_ = trayShown;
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
    if (!trayShown) {
        // The tray's menu is the one other place to quit: the home window offers it instead,
        // through the tray's own Quit (a running recording is cancelled first).
        homeController_->onQuit = [self = QPointer(this)] {
            AppDelegate *delegate = self.data();
            if (MenuBarController *tray = delegate != nullptr ? delegate->menuBarController() : nullptr)
                tray->quit();
        };
    }
    pillController_ = std::make_unique<PillController>();
    hotkeyMonitor_->setOnHoldStarted(&AppDelegate::holdStartedHandler);
    hotkeyMonitor_->setOnHoldEnded(&AppDelegate::holdEndedHandler);
    hotkeyMonitor_->start();
    if (!trayShown) {
        // Said once: the icon stays in place, and Qt docks it when a tray comes up later.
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
    if (!menuBarController_ || trayShown_)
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
