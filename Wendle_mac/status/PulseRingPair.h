#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <utility>

class QPainter;

namespace wendle {

class PulseRing;

// Two pulse rings on one centre, the second half a cycle behind the first, so one starts
// growing when the other is halfway. The rings fill this widget's contents rect; contents
// margins set by the caller leave room for their growth.
class PulseRingPair : public QWidget {
    Q_OBJECT
public:
    PulseRingPair(const QColor &color, double lineWidth, double cycle, QWidget *parent = nullptr);

    // Delay of the second ring.
    static double secondDelay(double cycle) { return 0.5 * cycle; }

    const PulseRing &first() const { return *first_; }
    const PulseRing &second() const { return *second_; }

    void paintFrame(QPainter &painter, double t) const;
    QImage frameImage(double t, qreal devicePixelRatio = 2) const;

    void setColor(const QColor &color);
    void setLineWidth(double lineWidth);
    void setCycle(double cycle);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void layoutRings();
    PulseRing *first_;
    PulseRing *second_;
};

} // namespace wendle
