#include "TimelineView.h"

#include "ViewImage.h"

#include "core/Clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace wendle {

namespace {

// A frame no more often than the screen shows one, and at most 60 a second: the views' motions
// are slow enough that more would only cost.
int frameIntervalMs()
{
    double rate = 60;
    if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() >= 1)
        rate = std::min(rate, screen->refreshRate());
    return int(std::ceil(1000 / rate));
}

class FrameTicker : public QObject {
public:
    FrameTicker()
        : QObject(QCoreApplication::instance())
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (TimelineView *view : views_)
                view->requestFrame();
        });
    }
    ~FrameTicker() override;

    void add(TimelineView *view)
    {
        views_.push_back(view);
        if (!timer_.isActive())
            timer_.start(frameIntervalMs());
    }

    void remove(TimelineView *view)
    {
        std::erase(views_, view);
        if (views_.empty())
            timer_.stop();
    }

    int count() const { return int(views_.size()); }

private:
    QTimer timer_;
    std::vector<TimelineView *> views_;
};

// Owned by the application object, so the timer never outlives the event loop it runs on.
FrameTicker *tickerInstance = nullptr;

FrameTicker::~FrameTicker()
{
    tickerInstance = nullptr;
}

FrameTicker &ticker()
{
    if (!tickerInstance)
        tickerInstance = new FrameTicker();
    return *tickerInstance;
}

} // namespace

// Lies over the view's parent and paints the view's picture over the view's paintedRect().
class TimelineView::Spill final : public QWidget {
public:
    Spill(TimelineView *view, QWidget *parent)
        : QWidget(parent)
        , view_(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QPointF origin;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-origin);
        view_->paintAt(painter, now());
    }

private:
    TimelineView *view_;
};

TimelineView::TimelineView(QWidget *parent)
    : QWidget(parent)
{}

TimelineView::~TimelineView()
{
    setRegistered(false);
    delete spill_;
}

QImage TimelineView::frameImage(double t, qreal devicePixelRatio) const
{
    const QRectF area = paintedRect();
    return paintedImage(area.size(), devicePixelRatio, [&](QPainter &painter) {
        painter.translate(-area.topLeft());
        paintFrame(painter, t);
    });
}

QRectF TimelineView::paintedRect() const
{
    return QRectF(rect());
}

void TimelineView::requestFrame()
{
    const QRegion next = frameRegion(now());
    QRegion frame = next | painted_;
    // Two frames of a rectangle lie mostly over each other: their bounding rectangle repaints
    // little more, and keeps the painting under a one-rectangle clip, which Qt blends fastest.
    if (next.rectCount() <= 1 && painted_.rectCount() <= 1)
        frame = frame.boundingRect();
    // Whatever is painted from here on is the next frame or newer.
    painted_ = QRegion();
    if (spill_)
        spill_->update(frame.translated(-spill_->origin.toPoint()));
    else
        update(frame);
}

QRegion TimelineView::frameRegion(double) const
{
    return paintedRect().toAlignedRect();
}

// Every painting counts, not only the last: an expose of part of the window paints a newer frame
// there while an older one stays on the screen elsewhere.
void TimelineView::paintAt(QPainter &painter, double t)
{
    painted_ |= frameRegion(t);
    paintFrame(painter, t);
}

void TimelineView::paintedRectChanged()
{
    syncSpill();
    requestFrame();
}

bool TimelineView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        syncSpill();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// The companion exists only while the picture reaches beyond the widget and there is a parent
// to lay it over; it stands just under the view (which then paints nothing), so it keeps the
// view's place among its siblings.
void TimelineView::syncSpill()
{
    const QRectF area = paintedRect();
    QWidget *parent = parentWidget();
    if (!parent || isWindow() || QRectF(rect()).contains(area)) {
        if (spill_) {
            delete spill_;
            update();
        }
        return;
    }
    Spill *spill = spill_.data();
    if (!spill) {
        spill = new Spill(this, parent);
        spill_ = spill;
        update();
    } else if (spill->parentWidget() != parent) {
        spill->setParent(parent);
    }
    const QRect covered = area.toAlignedRect();
    spill->origin = covered.topLeft();
    spill->setGeometry(covered.translated(pos()));
    spill->stackUnder(this);
    // A view hidden only because its parent is not shown yet follows the parent on its own.
    if (!isHidden())
        spill->show();
    else if (testAttribute(Qt::WA_WState_ExplicitShowHide))
        spill->hide();
}

double TimelineView::now()
{
    return std::chrono::duration<double>(Clock::shared().monotonic()).count();
}

int TimelineView::tickingViewCount()
{
    return tickerInstance ? tickerInstance->count() : 0;
}

void TimelineView::setTicks(bool ticks)
{
    ticks_ = ticks;
    setRegistered(ticks_ && isVisible());
    requestFrame();
}

void TimelineView::paintEvent(QPaintEvent *)
{
    if (spill_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAt(painter, now());
}

void TimelineView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setRegistered(ticks_);
}

void TimelineView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setRegistered(false);
}

void TimelineView::setRegistered(bool registered)
{
    if (registered == registered_)
        return;
    registered_ = registered;
    if (registered)
        ticker().add(this);
    else if (tickerInstance)
        tickerInstance->remove(this);
}

} // namespace wendle
