/*
 * Keeps two PulseRing children on one centre and in step: each setter goes to both rings, and the
 * layout keeps both covering the whole pair with its contents margins, redone on resize and on
 * margin changes. paintFrame draws both rings at one time into the caller's painter, and
 * frameImage turns that into a still.
 */
#include "PulseRingPair.h"

#include "PulseRing.h"
#include "ViewImage.h"

#include <QEvent>

namespace wendle {

PulseRingPair::PulseRingPair(const QColor &color, double lineWidth, double cycle, QWidget *parent)
    : QWidget(parent)
    , first_(new PulseRing(color, lineWidth, 0, cycle, this))
    , second_(new PulseRing(color, lineWidth, secondDelay(cycle), cycle, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    layoutRings();
}

void PulseRingPair::paintFrame(QPainter &painter, double t) const
{
    for (const PulseRing *ring : {first_, second_}) {
        painter.save();
        // Each ring paints in its own coordinates, so the painter moves to where the ring sits;
        // save and restore keep that shift off the next ring.
        painter.translate(ring->pos());
        ring->paintFrame(painter, t);
        painter.restore();
    }
}

QImage PulseRingPair::frameImage(double t, qreal devicePixelRatio) const
{
    return paintedImage(QSizeF(size()), devicePixelRatio, [&](QPainter &painter) { paintFrame(painter, t); });
}

void PulseRingPair::setColor(const QColor &color)
{
    first_->setColor(color);
    second_->setColor(color);
}

void PulseRingPair::setLineWidth(double lineWidth)
{
    first_->setLineWidth(lineWidth);
    second_->setLineWidth(lineWidth);
}

void PulseRingPair::setCycle(double cycle)
{
    // The first ring starts at zero and the second half a cycle later: a cycle of 2 gives delays 0
    // and 1.
    first_->setTiming(0, cycle);
    second_->setTiming(secondDelay(cycle), cycle);
}

void PulseRingPair::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRings();
}

bool PulseRingPair::event(QEvent *event)
{
    // Contents margins can change without a resize, so the rings take the new margins here too.
    if (event->type() == QEvent::ContentsRectChange)
        layoutRings();
    return QWidget::event(event);
}

// Both rings cover the whole pair and take its margins, so their stroke may overflow into them.
void PulseRingPair::layoutRings()
{
    for (PulseRing *ring : {first_, second_}) {
        ring->setGeometry(rect());
        ring->setContentsMargins(contentsMargins());
    }
}

} // namespace wendle
