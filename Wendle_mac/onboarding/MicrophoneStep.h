#pragma once

#include "OnboardingStepView.h"

class QStackedWidget;

namespace wendle {

class PermissionRow;

// Step 2: whether the program may record. Linux never leaves the microphone undetermined, so
// the request button shows only in that state; "Open Settings" is always offered.
class MicrophoneStep : public OnboardingStepView {
    Q_OBJECT
public:
    explicit MicrophoneStep(OnboardingActions actions, QWidget *parent = nullptr);
    void display(const OnboardingSnapshot &snapshot) override;

    PermissionRow *row() const { return row_; }

private:
    OnboardingActions actions_;
    QStackedWidget *mark_;
    PermissionRow *row_;
};

} // namespace wendle
