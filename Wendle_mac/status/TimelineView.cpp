#include "TimelineView.h"

#include "ViewImage.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <vector>

namespace wendle {

namespace {

// About the display's refresh rate; the views compute a few sines per frame.
constexpr int frameIntervalMs = 16;

class FrameTicker : public QObject {
public:
    FrameTicker()
        : QObject(QCoreApplication::instance())
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(frameIntervalMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (TimelineView *view : views_)
                view->update();
        });
    }
    ~FrameTicker() override;

    void add(TimelineView *view)
    {
        views_.push_back(view);
        if (!timer_.isActive())
            timer_.start();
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

TimelineView::TimelineView(QWidget *parent)
    : QWidget(parent)
{
}

TimelineView::~TimelineView()
{
    setRegistered(false);
}

QImage TimelineView::frameImage(double t, qreal devicePixelRatio) const
{
    return paintedImage(QSizeF(size()), devicePixelRatio, [&](QPainter &painter) { paintFrame(painter, t); });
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
    update();
}

void TimelineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFrame(painter, now());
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
