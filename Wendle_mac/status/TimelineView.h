#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace wendle {

// A view whose picture is a pure function of time: it keeps no animation state, and every
// frame is painted from the shared clock's monotonic reading, so two views with the same
// inputs move in step and a view shown again continues where the clock stands. One shared
// frame timer repaints the views that are shown; a hidden view is never repainted and, with
// none shown, the timer stops.
class TimelineView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineView(QWidget *parent = nullptr);
    ~TimelineView() override;

    // Paints the picture at t (seconds on the shared clock's monotonic scale) in this
    // widget's coordinates.
    virtual void paintFrame(QPainter &painter, double t) const = 0;
    // This view's picture at t, transparent around it.
    QImage frameImage(double t, qreal devicePixelRatio = 2) const;

    // Seconds on the shared clock, as paintEvent uses them.
    static double now();
    bool isTicking() const { return registered_; }
    // How many views the frame timer is repainting now.
    static int tickingViewCount();

protected:
    // A view that shows a still picture asks not to be repainted by the timer.
    void setTicks(bool ticks);
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setRegistered(bool registered);
    bool ticks_ = true;
    bool registered_ = false;
};

} // namespace wendle
