#include "AppDelegate.h"

#include "HomeWindowController.h"
#include "PreferencesWindowController.h"

#include "engine/AppSettings.h"
#include "engine/DictationManager.h"
#include "engine/HotkeyMonitor.h"
#include "engine/NetworkMonitor.h"
#include "engine/Settings.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/Task.h"
#include "status/MenuBarController.h"

#include <QPointer>
#include "status/PillController.h"

namespace wendle {

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
    , onboardingController_(std::make_unique<OnboardingWindowController>())
    , preferencesController_(std::make_unique<PreferencesWindowController>())
    , homeController_(std::make_unique<HomeWindowController>())
    , hotkeyMonitor_(std::make_unique<HotkeyMonitor>())
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    AppSettings::registerModeDefault();
    AppSettings::migrateTranscriptionModel();
    (void)NetworkMonitor::shared();
    // Creating the tray item brings the shared dictation manager into being: the item follows
    // it from the start.
    menuBarController_ = std::make_unique<MenuBarController>();
    menuBarController_->onOpenPreferences = [self = QPointer(this)] {
        if (self)
            self->openPreferences();
    };
    menuBarController_->onOpenHome = [self = QPointer(this)] {
        if (self)
            self->openHome();
    };
    preferencesController_->onShowOnboarding = [self = QPointer(this)] {
        if (self)
            self->openOnboarding();
    };
    // The home window's "Preferences…" reaches the same preferences window as the tray's.
    homeController_->onOpenPreferences = [self = QPointer(this)] {
        if (self)
            self->openPreferences();
    };
    onboardingController_->onDidFinish = [self = QPointer(this)] {
        if (self)
            self->openHome();
    };
    pillController_ = std::make_unique<PillController>();
    hotkeyMonitor_->setOnHoldStarted(&AppDelegate::holdStartedHandler);
    hotkeyMonitor_->setOnHoldEnded(&AppDelegate::holdEndedHandler);
    hotkeyMonitor_->start();
    if (!Settings::onboardingCompleted.read())
        onboardingController_->show();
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

void AppDelegate::holdStartedHandler()
{
    spawnTask([](CancellationToken) -> QCoro::Task<void> {
        co_await DictationManager::shared().startRecording();
    });
}

void AppDelegate::holdEndedHandler(double)
{
    spawnTask([](CancellationToken) -> QCoro::Task<void> {
        (void)co_await DictationManager::shared().stopAndTranscribe();
    });
}

} // namespace wendle
