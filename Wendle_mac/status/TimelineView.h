#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QPainter;

namespace wendle {

// A view whose picture is a pure function of time: it keeps no animation state, and every
// frame is painted from the shared clock's monotonic reading, so two views with the same
// inputs move in step and a view shown again continues where the clock stands. One shared
// frame timer repaints the views that are shown; a hidden view is never repainted and, with
// none shown, the timer stops.
//
// A view may paint beyond its layout box (a glow): paintedRect() says how far. Qt clips a
// widget's painting to its own rectangle, so such a view paints through a companion widget
// that lies over the same parent, covers paintedRect() and follows the view's geometry,
// visibility and stacking; the layout sees only the view's own box.
class TimelineView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineView(QWidget *parent = nullptr);
    ~TimelineView() override;

    // Paints the picture at t (seconds on the shared clock's monotonic scale) in this
    // widget's coordinates.
    virtual void paintFrame(QPainter &painter, double t) const = 0;
    // This view's picture at t over paintedRect(), transparent around it: a point p of the
    // widget is at p - paintedRect().topLeft() in the image.
    QImage frameImage(double t, qreal devicePixelRatio = 2) const;
    // Where the picture reaches, in this widget's coordinates; the widget's rectangle unless a
    // view says otherwise.
    virtual QRectF paintedRect() const;
    // Asks for the picture to be painted again at the next frame: where the last frame lay and
    // where the next one will.
    void requestFrame();

    // Seconds on the shared clock, as paintEvent uses them.
    static double now();
    bool isTicking() const { return registered_; }
    // How many views the frame timer is repainting now.
    static int tickingViewCount();

protected:
    // Where the picture at t lies, in this widget's coordinates, with room for the few
    // milliseconds between a frame's request and its painting: a frame repaints only that and
    // what the last frame covered. The default is paintedRect(); a ring leaves out its hole and
    // what lies there is not painted again.
    virtual QRegion frameRegion(double t) const;
    // A view that shows a still picture asks not to be repainted by the timer.
    void setTicks(bool ticks);
    // For a view whose frames differ from one to the next in a few scattered pixels that no
    // region drawn after its shape could tell apart from the rest (a soft glow that turns and
    // breathes): each frame is painted into an image at the timer's tick, and only the bands of
    // pixels that differ from the image on the screen are repainted, from that image.
    void setRepaintsChangedPixelsOnly(bool changedOnly);
    // Called by a view whose picture changed other than with time (a colour): it is painted
    // again whole.
    void pictureChanged();
    // Called by a view whose paintedRect() changed other than by a resize.
    void paintedRectChanged();
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Spill;
    void paintAt(QPainter &painter, double t);
    void updateArea(const QRegion &region);
    // Paints the frame at t into an image over area (in this widget's coordinates).
    void paintFrameImage(QImage &image, const QRect &area, qreal ratio, double t) const;
    // Paints the frame at t into shown_ and says where it differs from the one before.
    QRegion advanceShownFrame(double t);
    void setRegistered(bool registered);
    void syncSpill();
    bool ticks_ = true;
    bool registered_ = false;
    // What the frames painted since the last request covered.
    QRegion painted_;
    bool changedPixelsOnly_ = false;
    // The frame on the screen and the buffer of the next, over shownArea_ at the widget's pixel
    // ratio, while only changed pixels are repainted.
    QImage shown_;
    QImage next_;
    QRect shownArea_;
    QPointer<Spill> spill_;
};

} // namespace wendle
