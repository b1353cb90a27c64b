#include "PillWindow.h"

#include "PillContent.h"
#include "WindowKind.h"

#include "core/ActiveWindow.h"
#include "core/Clock.h"
#include "core/Task.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace wendle {

QScreen *PillWindow::targetScreen()
{
    // The screen the user works on: the one with the window that has the focus, else the one
    // under the pointer (no window active, or a desktop that does not say).
    if (const std::optional<QRect> active = ActiveWindow::shared().frame())
        if (QScreen *screen = QGuiApplication::screenAt(active->center()))
            return screen;
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

PillWindow::PillWindow(QObject *parent)
    : QObject(parent)
    , panel_(std::make_unique<QWidget>())
{
    // WindowTransparentForInput gives the window an empty input shape, which passes clicks to
    // what lies beneath on X11; WA_TransparentForMouseEvents would only stop Qt delivering
    // them, and the click would be lost.
    panel_->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint
                           | Qt::NoDropShadowWindowHint);
    panel_->setObjectName(u"pillWindow"_s);
    panel_->setWindowTitle(u"Wendle"_s);
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel_->setFocusPolicy(Qt::NoFocus);
    panel_->setGeometry(0, 0, 160, 56);
    panel_->setWindowOpacity(0);
    // A utility window, as a tool window is, but transient for no window. The type keeps the
    // focus away on sway, which focuses an unmanaged X window of an ordinary type when it maps.
    setWindowKind(panel_.get(), WindowKind::utility);

    fadeAnimation_ = new QPropertyAnimation(panel_.get(), "windowOpacity", this);
}

PillWindow::~PillWindow() = default;

QEasingCurve PillWindow::easeIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve PillWindow::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

void PillWindow::show(const PillDisplayState &state)
{
    const bool wasHidden = !currentState_;
    currentState_ = state;

    // The controller shows each change twice: the same state again keeps the content as it
    // is, so its marks and a running spring go on undisturbed.
    if (wasHidden || !content_ || content_->state() != state) {
        std::optional<int> maxCapsule;
        if (QScreen *screen = targetScreen())
            maxCapsule = std::max(minimumWidth, screen->availableGeometry().width() - 2 * screenMargin);
        // A change of case springs the capsule from the width it had; one that keeps the case
        // (a new message, a new start) is applied at once, and a spring still under way goes on.
        std::optional<PillContent::ChangeSpring> spring;
        if (content_ && !wasHidden) {
            if (content_->state().ordinal() != state.ordinal())
                spring = PillContent::ChangeSpring{int(std::lround(content_->shownCapsuleRect().width()))};
            else
                spring = content_->changeSpring();
        }
        delete content_;
        content_ = new PillContent(state, maxCapsule, panel_.get());
        if (spring)
            content_->animateChangeFrom(spring->fromWidth, spring->elapsed);
        connect(content_, &PillContent::idealSizeChanged, this, [this] {
            if (currentState_)
                present(false);
        });
        content_->show();
    }

    if (wasHidden)
        panel_->show();
    QTimer::singleShot(0, this, [this, wasHidden] { present(wasHidden); });
}

void PillWindow::present(bool animateIn)
{
    PillContent *content = content_;
    if (!currentState_ || !content)
        return;
    const QSize size = content->sizeHint();
    panel_->resize(std::max(minimumWidth, size.width()), std::max(minimumHeight, size.height()));
    content->move((panel_->width() - size.width()) / 2, (panel_->height() - size.height()) / 2);
    position();
    if (animateIn)
        fade(fadeInDuration, easeOut(), 1.0);
    Q_EMIT presented();
}

void PillWindow::position()
{
    QScreen *screen = targetScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    panel_->move(area.x() + (area.width() - panel_->width()) / 2, area.y() + topGap);
}

void PillWindow::hide()
{
    if (!currentState_)
        return;
    currentState_.reset();
    // What fades out is no longer the state: its clock stops now, not at the next show.
    if (content_)
        content_->stopClock();
    fade(fadeOutDuration, easeIn(), 0.0);
    // Nothing cancels this task but the window's end: a show in the meantime leaves a state for
    // it to find.
    tasks_.spawn([self = QPointer<PillWindow>(this)](CancellationToken token) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto sleeping = Clock::shared().sleep(orderOutDelay, token);
            co_await std::move(sleeping);
        } catch (const CancellationError &) {}
        // Cancelled only as the window goes; the guarded pointer is still set until its end.
        if (token.isCancelled())
            co_return;
        PillWindow *window = self.data();
        if (window && !window->currentState_)
            window->panel_->hide();
    });
}

void PillWindow::fade(std::chrono::milliseconds duration, const QEasingCurve &curve, double target)
{
    fadeAnimation_->stop();
    fadeAnimation_->setDuration(int(duration.count()));
    fadeAnimation_->setEasingCurve(curve);
    fadeAnimation_->setStartValue(panel_->windowOpacity());
    fadeAnimation_->setEndValue(target);
    fadeAnimation_->start();
}

} // namespace wendle
