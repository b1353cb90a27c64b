#pragma once

#include "OnboardingSnapshot.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace wendle {

// The settings links the steps open, each naming one grant's panel.
namespace OnboardingLinks {
inline QString microphone()
{
    return QStringLiteral("wendle-settings:microphone");
}
inline QString inputMonitoring()
{
    return QStringLiteral("wendle-settings:input-monitoring");
}
inline QString accessibility()
{
    return QStringLiteral("wendle-settings:accessibility");
}
} // namespace OnboardingLinks

// What the steps' controls do; the frame fills it in from the window's model. An action that
// is not set does nothing (the gallery shows the steps without a model).
struct OnboardingActions {
    std::function<void()> requestMicrophone;
    std::function<void()> requestInputMonitoring;
    std::function<void()> requestAccessibility;
    // OnboardingView::openSystemSettings with one of its links.
    std::function<void(const QString &link)> openSettings;
    // Whether the desktop has the link's panel; unset, every panel is offered.
    std::function<bool(const QString &link)> canOpenSettings;
    // Writes the key field; the change hook runs when the text differs from the model's.
    std::function<void(const QString &text)> setKeyInput;
    std::function<void()> useDifferentKey;
    std::function<void()> keepSavedKey;
    std::function<void()> clearSavedKey;

    bool offersSettings(const QString &link) const { return !canOpenSettings || canOpenSettings(link); }

    static void run(const std::function<void()> &action)
    {
        if (action)
            action();
    }
};

// One page of the onboarding. It paints the snapshot it is handed and keeps no state of its
// own beyond its widgets.
class OnboardingStepView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void display(const OnboardingSnapshot &snapshot) = 0;
};

} // namespace wendle
