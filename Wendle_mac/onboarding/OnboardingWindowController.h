#pragma once

#include "OnboardingView.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace wendle {

// Owns the onboarding window: built with a new model on show, forgotten (and released, with
// its model) when it closes. Finishing the last step closes it and calls onDidFinish; closing
// it by hand forgets it and calls onClosedByHand. Main thread only.
class OnboardingWindowController final : public QObject {
    Q_OBJECT
public:
    explicit OnboardingWindowController(QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    // Brings the open window to the front, or builds one at the stored step and shows it
    // centred, active and in front.
    void show();

    OnboardingView *window() const { return window_; }

    // Called once per finished onboarding, after the window has closed.
    std::function<void()> onDidFinish;
    // Called when the window has been closed before the setup was finished.
    std::function<void()> onClosedByHand;

    static QString windowTitle() { return QStringLiteral("Wendle · Setup"); }

private:
    void finish();
    void windowClosed(OnboardingView *closing);

    QPointer<OnboardingView> window_;
};

} // namespace wendle
