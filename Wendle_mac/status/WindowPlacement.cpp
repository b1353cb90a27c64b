#include "WindowPlacement.h"

#include "core/WorkspaceMover.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace wendle {

namespace {

// The window manager draws the same frame around each of the program's ordinary windows.
QMargins &lastFrame()
{
    static QMargins frame;
    return frame;
}

QMargins frameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void place(QWidget *window, const QMargins &frame)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect outer(QPoint(), window->size().grownBy(frame));
    outer.moveCenter(screen->availableGeometry().center());
    // The client area's place: the window manager keeps it where it is asked to be and puts
    // the frame around it.
    window->setGeometry(outer.marginsRemoved(frame));
}

// Centres the window again once, when it is first on screen and its frame is known: the frame
// (and Qt's knowledge of it) exists only after the window manager has taken the window.
class CentreWhenFramed : public QObject {
public:
    CentreWhenFramed(QWidget *window, QWindow *handle)
        : QObject(handle)
        , window_(window)
    {
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            if (QWidget *window = window_.data()) {
                const QMargins frame = frameOf(window);
                if (!frame.isNull()) {
                    const bool differs = frame != lastFrame();
                    lastFrame() = frame;
                    if (differs)
                        place(window, frame);
                }
            }
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void centreOnScreen(QWidget *window)
{
    if (window->isVisible()) {
        place(window, frameOf(window));
        return;
    }
    place(window, lastFrame());
    window->winId(); // makes the native window, whose first exposure shows the frame
    if (QWindow *handle = window->windowHandle())
        new CentreWhenFramed(window, handle);
}

void bringToFront(QWidget *window)
{
    // A window left open on another workspace comes to the user's; a new one opens there.
    if (window->isVisible())
        WorkspaceMover::shared().moveToCurrentWorkspace(window->windowHandle());
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace wendle
