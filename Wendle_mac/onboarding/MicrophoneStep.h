#pragma once

#include "OnboardingStepView.h"

class QStackedWidget;

namespace wendle {

class PermissionRow;

// Step 2: whether the program may record. The request button shows only while the microphone
// is undetermined and something can be asked for; on Linux nothing can, and until the sound
// server offers a capture source the row says what is missing instead. "Open Settings" is
// always offered.
class MicrophoneStep : public OnboardingStepView {
    Q_OBJECT
public:
    explicit MicrophoneStep(OnboardingActions actions, QWidget *parent = nullptr);
    void display(const OnboardingSnapshot &snapshot) override;

    PermissionRow *row() const { return row_; }
    // The row's text while nothing is missing.
    static QString description() { return QStringLiteral("Required to capture what you say."); }

private:
    OnboardingActions actions_;
    QStackedWidget *mark_;
    PermissionRow *row_;
};

} // namespace wendle
