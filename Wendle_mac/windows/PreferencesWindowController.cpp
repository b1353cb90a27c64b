/*
 * Keeps at most one preferences window. show builds the window and its view on the first call and
 * only brings it forward while it is open; the window deletes itself when closed, and an event
 * filter forgets it at that moment so the next show builds it again. closeAndShowOnboarding closes
 * the window before calling the owner's onShowOnboarding.
 */
#include "PreferencesWindowController.h"

#include "PreferencesView.h"
#include "status/WindowPlacement.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace wendle {

PreferencesWindowController::PreferencesWindowController(QObject *parent)
    : QObject(parent)
{}

PreferencesWindowController::~PreferencesWindowController()
{
    // window_ is a QPointer, null once the window has deleted itself, and deleting null does
    // nothing.
    delete window_;
}

PreferencesView *PreferencesWindowController::view() const
{
    // The view is not kept: findChild searches the window's children recursively.
    return window_ ? window_->findChild<PreferencesView *>() : nullptr;
}

void PreferencesWindowController::show()
{
    if (window_) {
        bringToFront(window_);
        return;
    }
    // A parentless top-level window; with CustomizeWindowHint only the title bar, close and
    // minimise buttons are given, so there is no maximise button.
    auto *window = new QWidget(nullptr,
                               Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                   | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    window->setObjectName(u"preferencesWindow"_s);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromUtf8(title));
    // A weak pointer: once the controller is gone, the view's callback does nothing.
    auto *view = new PreferencesView([self = QPointer(this)] {
        if (self)
            self->closeAndShowOnboarding();
    });
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->setFixedSize(PreferencesView::width, PreferencesView::height);
    centreOnScreen(window);
    // The filter is what clears window_ on close; without it a show right after a close would find
    // a window already on its way out.
    window->installEventFilter(this);
    window_ = window;
    bringToFront(window);
}

bool PreferencesWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The window deletes itself once closed; forgetting it at once means a show right after a
    // close builds a new one instead of bringing forward one about to go.
    if (event->type() == QEvent::Close && watched == window_)
        window_.clear();
    return QObject::eventFilter(watched, event);
}

void PreferencesWindowController::closeAndShowOnboarding()
{
    if (window_)
        window_->close();
    // Closing comes first, so the onboarding comes forward after the preferences window has gone.
    if (onShowOnboarding)
        onShowOnboarding();
}

} // namespace wendle
