#pragma once

#include "OnboardingStepView.h"

namespace wendle {

class PermissionRow;

// Step 3: Input Monitoring (reading the keyboards) and Accessibility (finding the field to
// paste into), each with a request and a settings button, and the hint that says how they are
// given and that the page follows by itself.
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
    OnboardingActions actions_;
    PermissionRow *inputMonitoring_;
    PermissionRow *accessibility_;
};

} // namespace wendle
