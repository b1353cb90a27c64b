#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace wendle {

class HomeWindowController;
class HotkeyMonitor;
class KeyEventSource;
class PreferencesWindowController;
class MenuBarController;
class OnboardingWindowController;
class PillController;

// The application's delegate, created once by main() and kept for the whole run: it owns the
// long-lived controllers, wires them at launch and turns each hold of the fn key into a
// dictation.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // keyEvents: the hold key's source for the hotkey monitor.
    explicit AppDelegate(std::unique_ptr<KeyEventSource> keyEvents, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Runs once the event loop is about to start: the launch-time setting fixes, the network
    // monitor, the tray item, the pill, the hold handlers, the hotkey monitor's start, and the
    // onboarding while the setup has not been completed.
    void applicationDidFinishLaunching();

    HotkeyMonitor &hotkeyMonitor() const { return *hotkeyMonitor_; }
    PreferencesWindowController &preferencesController() const { return *preferencesController_; }
    OnboardingWindowController &onboardingController() const { return *onboardingController_; }
    // Absent until launch.
    PillController *pillController() const { return pillController_.get(); }
    HomeWindowController &homeController() const { return *homeController_; }

    // The controllers' callbacks: each shows one window, and does nothing once the delegate
    // is gone.
    void openPreferences();
    void openOnboarding();
    // The tray's show-home entry and the end of the onboarding call it.
    void openHome();

    // A later start of the program asked for a window. Without a tray there is no other way
    // back to the windows once they are closed: the setup while it is not completed, else the
    // home window. With a tray the tray's menu is that way, and nothing opens unasked (a
    // window taking the focus mid-dictation would take the paste). Nothing before launch.
    void reopen();
    // The tray's Quit: a running recording is cancelled, then the application ends.
    void quit();

    // The tray item and its menu; absent until launch.
    MenuBarController *menuBarController() const { return menuBarController_.get(); }

    // The monitor's handlers: each starts a main-thread task on the shared dictation manager
    // and returns at once; whatever the task throws has been stored by the manager already.
    static void holdStartedHandler();
    static void holdEndedHandler(double seconds);

private:
    // The home window offers Quit while no tray shows the item.
    void followTray();
    // Without a tray and with no other window open, closing the unfinished setup ends the
    // program.
    void setupClosedByHand();
    // A callback for a controller: it calls open while the delegate lives, through its own weak
    // reference, and does nothing after.
    std::function<void()> showController(void (AppDelegate::*open)());

    std::unique_ptr<MenuBarController> menuBarController_;
    std::unique_ptr<OnboardingWindowController> onboardingController_;
    std::unique_ptr<PreferencesWindowController> preferencesController_;
    std::unique_ptr<PillController> pillController_;
    std::unique_ptr<HomeWindowController> homeController_;
    std::unique_ptr<HotkeyMonitor> hotkeyMonitor_;
};

} // namespace wendle
