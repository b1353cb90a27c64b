#include "PulseRing.h"

#include "FramePainting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace wendle {

PulseRing::PulseRing(const QColor &color, double lineWidth, double delay, double cycle, QWidget *parent)
    : TimelineView(parent)
    , color_(color)
    , lineWidth_(lineWidth)
    , delay_(delay)
    , cycle_(cycle)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PulseRing::Frame PulseRing::frameAt(double t, double delay, double cycle)
{
    double progress = 0;
    if (cycle > 0) {
        const double into = std::fmod(t - delay, cycle);
        progress = std::isnan(into) ? 0 : std::max(0.0, into) / cycle;
    }
    return Frame{.scale = 0.85 + 0.3 * progress, .opacity = std::max(0.0, 0.8 * (1 - progress))};
}

void PulseRing::paintFrame(QPainter &painter, double t) const
{
    const Frame current = frame(t);
    const QRectF area = contentsRect();
    const double radius = std::min(area.width(), area.height()) / 2;
    stroke_.paint(painter, area.center(), radius, lineWidth_, current.scale, color_, current.opacity);
}

// The ring as painted at t, two points wider on each side: a ring grows by about a point in a
// tenth of a second, far longer than a frame waits to be painted.
QRegion PulseRing::frameRegion(double t) const
{
    const double scale = frame(t).scale;
    const QRectF area = contentsRect();
    const double radius = std::min(area.width(), area.height()) / 2;
    return ringRegion(area.center(), (radius - lineWidth_) * scale - 2, (radius + lineWidth_) * scale + 2);
}

void PulseRing::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void PulseRing::setLineWidth(double lineWidth)
{
    lineWidth_ = lineWidth;
    update();
}

void PulseRing::setTiming(double delay, double cycle)
{
    delay_ = delay;
    cycle_ = cycle;
    update();
}

} // namespace wendle
