#pragma once

#include "FramePainting.h"
#include "TimelineView.h"

#include <QColor>
#include <QImage>

namespace wendle {

// One ring of a PulseRingPair: grows from 0.85 to 1.15 of its frame while it fades from 80 %
// to nothing, over and over. Its frame is the largest circle centred in its contents rect; the
// stroke and the growth reach beyond it, so a parent leaves room around the ring or gives it
// contents margins.
class PulseRing : public TimelineView {
    Q_OBJECT
public:
    PulseRing(const QColor &color, double lineWidth, double delay, double cycle, QWidget *parent = nullptr);

    struct Frame {
        double scale;
        double opacity;
    };
    // Where a cycle of zero or below, or a time that is not a number, leaves no defined phase,
    // the ring shows the start of its cycle.
    static Frame frameAt(double t, double delay, double cycle);

    Frame frame(double t) const { return frameAt(t, delay_, cycle_); }
    double delay() const { return delay_; }
    void paintFrame(QPainter &painter, double t) const override;

    void setColor(const QColor &color);
    void setLineWidth(double lineWidth);
    void setTiming(double delay, double cycle);

protected:
    QRegion frameRegion(double t) const override;

private:
    QColor color_;
    double lineWidth_;
    double delay_;
    double cycle_;
    mutable RingStroke stroke_;
};

} // namespace wendle
