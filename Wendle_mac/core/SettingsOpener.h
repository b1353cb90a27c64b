#pragma once

#include "Shared.h"

namespace wendle {

// Opens the desktop's settings for one grant. Main thread only.
class SettingsOpener {
public:
    enum class Panel {
        microphone,
        inputMonitoring,
        accessibility
    };

    virtual ~SettingsOpener() = default;
    virtual void open(Panel panel) = 0;
    // Whether the desktop has a settings panel for it: where it has none, nothing offers to
    // open one.
    virtual bool canOpen(Panel panel) const = 0;

    // Shared<SettingsOpener>: a DesktopSettingsOpener in the program.
    static SettingsOpener &shared() { return Shared<SettingsOpener>::get(); }
};

} // namespace wendle
