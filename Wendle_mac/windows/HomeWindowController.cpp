#include "HomeWindowController.h"

#include "HomeView.h"
#include "WindowLook.h"
#include "status/WindowPlacement.h"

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

void HomeWindowController::setOffersQuit(bool offers)
{
    offersQuit_ = offers;
    if (view_)
        view_->setQuitOffered(offers);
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
        },
        onQuit ? std::function<void()>([self] {
            HomeWindowController *controller = self.data();
            if (controller != nullptr && controller->onQuit)
                controller->onQuit();
        })
               : std::function<void()>());
    view->setQuitOffered(offersQuit_);
    view_ = view;

    auto *window = new QWidget(nullptr,
                               Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window->setObjectName(u"homeWindow"_s);
    window->setWindowTitle(u"Wendle"_s);
    WindowLook::paintBackground(window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Not resizable, and never resized by what it shows: the transcript card fits itself into
    // the height the status leaves it.
    window->setFixedSize(contentSize);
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
