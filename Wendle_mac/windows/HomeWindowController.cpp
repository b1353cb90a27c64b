#include "HomeWindowController.h"

#include "HomeView.h"
#include "WindowLook.h"
#include "WindowPlacement.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace wendle {

HomeWindowController::HomeWindowController(QObject *parent)
    : QObject(parent)
{}

HomeWindowController::~HomeWindowController()
{
    delete window_;
}

void HomeWindowController::show()
{
    if (!window_)
        build();
    bringToFront(window_);
}

void HomeWindowController::build()
{
    // Each callback reads the controller's field when it is called, through a guarded pointer:
    // nothing happens once the controller is gone or while the field is unset.
    QPointer<HomeWindowController> self(this);
    auto *view = new HomeView(
        [self] {
            HomeWindowController *controller = self.data();
            if (controller != nullptr && controller->onOpenPreferences)
                controller->onOpenPreferences();
        },
        [self] {
            HomeWindowController *controller = self.data();
            if (controller != nullptr && controller->onShowOnboarding)
                controller->onShowOnboarding();
        });

    auto *window = new QWidget(nullptr,
                               Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window->setObjectName(u"homeWindow"_s);
    window->setWindowTitle(u"Wendle"_s);
    WindowLook::paintBackground(window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Not resizable. The content asks for more height than 560 when the transcript card is
    // shown (its body alone is at least 260 high); the window then grows to fit it rather than
    // squeezing the card.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view->setMinimumSize(contentSize);
    view->setMaximumWidth(contentSize.width());

    window->adjustSize();
    centreOnScreen(window);
    window->installEventFilter(this);
    window_ = window;
}

bool HomeWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && event->type() == QEvent::Close) {
        // The window is forgotten once the close has run its course, in a task of its own; a
        // show before then still brings the same window back.
        QPointer<QWidget> closing = window_;
        QMetaObject::invokeMethod(
            this,
            [this, closing] {
                QWidget *window = closing.data();
                // Shown again before this ran: it is the open window still.
                if (window == nullptr || window != window_ || window->isVisible())
                    return;
                window_ = nullptr;
                window->deleteLater();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wendle
