#pragma once

#include "core/Task.h"
#include "status/AboutDialog.h"
#include "status/MenuBarGlyph.h"
#include "status/TrayMenu.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QSystemTrayIcon;

namespace wendle {

class TrayPresence;

// The program's item in the desktop's tray: the glyph, which pulses while the engine records
// and carries a circling dot while it transcribes, and the menu, whose status line and
// enabled items are brought up to date each time it is about to show. The same menu serves a
// StatusNotifier host (which draws it itself, over DBusMenu) and our own popup, which opens on
// a left click and on an XEmbed tray's context click. Follows DictationManager::shared() on its
// own. Main thread only.
class MenuBarController final : public QObject {
    Q_OBJECT

public:
    explicit MenuBarController(QObject *parent = nullptr);
    ~MenuBarController() override;

    // Set by the owner; a missing one makes its item do nothing.
    std::function<void()> onOpenPreferences;
    std::function<void()> onOpenHome;
    // Ends the application; tests put their own in place.
    std::function<void()> terminate;

    // The menu items' actions.
    void retryLast();
    void cancelCurrent();
    void openPreferences();
    void openHome();
    void openAbout();
    // Ends the program; a running recording is stopped and its file removed first, so no
    // capture stream stays open and no half-written file is left.
    void quit();

    // Brings the menu up to date with the engine; runs each time the menu is about to show.
    void rebuildMenu();

    // The tray icon; nullptr until the desktop shows a tray.
    QSystemTrayIcon *statusItem() const { return statusItem_.get(); }
    // Whether the desktop shows the item now: its icon is made and the kind of tray it went to
    // (a StatusNotifier host or an XEmbed tray) is there.
    bool isShownInTray() const;
    TrayMenu &menu() const { return *menu_; }
    AboutDialog *aboutDialog() const { return about_; }

    // What the tray shows now.
    MenuBarGlyph::State glyph() const { return glyph_; }
    double glyphOpacity() const { return glyphOpacity_; }
    bool isPulsing() const { return pulse_.isValid() && !pulse_.isFinished(); }
    bool isOrbiting() const { return orbit_.isValid() && !orbit_.isFinished(); }
    double orbitAngle() const { return orbitAngle_; }
    // How many icons the tray has been handed since creation.
    int iconUpdates() const { return iconUpdates_; }

    // The pulse's opacity at a time into it: 1.0 to 0.4 in 0.6 s, eased in and out, and back.
    static double pulseOpacity(double seconds);
    // The pulse shows this many even steps of opacity below full, down to 0.4.
    static constexpr int pulseLevels = 7;
    // One pulse, down and back.
    static constexpr std::chrono::nanoseconds pulseCycle = std::chrono::milliseconds(1200);
    // A step of the pulse: from this far into a cycle on, the icon shows this opacity.
    struct PulseStep {
        std::chrono::nanoseconds at;
        double opacity;
    };
    // A cycle's steps in order: down to 0.4 and back to full (which the next cycle starts at).
    static const std::vector<PulseStep> &pulseSteps();
    // Twelve steps to a turn of 1.4 s.
    static constexpr std::chrono::nanoseconds orbitStepInterval{
        std::chrono::nanoseconds(std::chrono::milliseconds(1400)) / 12};

Q_SIGNALS:
    // The tray has been handed a new icon.
    void iconChanged();
    // isShownInTray() changed.
    void shownInTrayChanged(bool shown);

private:
    void followTray();
    void makeStatusItem();
    void follow();
    void applyState();
    void stopAnimations();
    void setToolTip();
    void setGlyph(const MenuBarGlyph::State &state, double opacity = 1);
    void startPulse();
    void startOrbit();
    void orbitTick();
    void fillMenu(bool opening);

    QPointer<TrayPresence> tray_;
    bool shownInTray_ = false;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<TrayMenu> menu_;
    OwnedTask orbit_;
    OwnedTask pulse_;
    double orbitAngle_ = -90;
    MenuBarGlyph::State glyph_ = MenuBarGlyph::State::idle();
    double glyphOpacity_ = 1;
    int iconUpdates_ = 0;
    bool menuOpen_ = false;
    // The path the menu's texts take while our own popup is not showing.
    TrayMenu::TextPath trayTextPath_ = TrayMenu::TextPath::widget;
    QPointer<AboutDialog> about_;
};

} // namespace wendle
