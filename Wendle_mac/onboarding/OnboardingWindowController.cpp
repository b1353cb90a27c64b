#include "OnboardingWindowController.h"

#include "OnboardingModel.h"
#include "OnboardingView.h"

#include "status/WindowPlacement.h"

namespace wendle {

OnboardingWindowController::OnboardingWindowController(QObject *parent)
    : QObject(parent)
{}

OnboardingWindowController::~OnboardingWindowController()
{
    delete window_.data();
}

void OnboardingWindowController::show()
{
    if (!window_) {
        auto model = std::make_shared<OnboardingModel>();
        QPointer<OnboardingWindowController> self(this);
        auto *view = new OnboardingView(std::move(model), [self] {
            if (self)
                self->finish();
        });
        // The window manager's own title bar stands in for a hidden one; the window has a close
        // button only, and a fixed size.
        view->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                             | Qt::CustomizeWindowHint);
        view->setWindowTitle(windowTitle());
        view->setAccessibleName(windowTitle());
        centreOnScreen(view);
        connect(view, &OnboardingView::closed, this, [this, view] { windowClosed(view); });
        window_ = view;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void OnboardingWindowController::windowClosed(OnboardingView *closing)
{
    closing->deleteLater();
    // A finished setup's window was forgotten before it closed.
    if (window_ != closing)
        return;
    // Forgotten at once, so a show right after builds a new window instead of raising this
    // closing one.
    window_ = nullptr;
    if (onClosedByHand)
        onClosedByHand();
}

void OnboardingWindowController::finish()
{
    QPointer<OnboardingView> finished = window_;
    window_ = nullptr;
    if (finished)
        finished->close();
    if (onDidFinish)
        onDidFinish();
}

} // namespace wendle
