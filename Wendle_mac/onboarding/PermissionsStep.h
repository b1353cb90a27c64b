#pragma once

#include "OnboardingStepView.h"
#include "PermissionRow.h"

#include <optional>

namespace wendle {

// Step 3: keyboard access (the code's Input Monitoring: reading the keyboards) and
// Accessibility (finding the field to paste into). Each row's buttons do what can be done on
// Linux: the keyboard row shows and copies the command that gives access, the accessibility row
// turns the session's accessibility on and opens the desktop's panel where there is one. The
// hint says how keyboard access is given and that the page follows by itself.
class PermissionsStep : public OnboardingStepView {
    Q_OBJECT
public:
    explicit PermissionsStep(OnboardingActions actions, QWidget *parent = nullptr);
    void display(const OnboardingSnapshot &snapshot) override;

    PermissionRow *inputMonitoringRow() const { return inputMonitoring_; }
    PermissionRow *accessibilityRow() const { return accessibility_; }

    static QString hintText();
    // The one command that gives this account read access to the keyboards.
    static QString inputGroupCommand() { return QStringLiteral("sudo usermod -aG input \"$USER\""); }

private:
    // The request for Accessibility, offered while it is off.
    std::optional<PermissionRow::Action> turnOn();

    OnboardingActions actions_;
    PermissionRow *inputMonitoring_;
    PermissionRow *accessibility_;
};

} // namespace wendle
