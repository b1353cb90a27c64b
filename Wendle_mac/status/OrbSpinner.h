#pragma once

#include "TimelineView.h"

#include <QColor>
#include <QImage>

#include <optional>
#include <vector>

namespace wendle {

// The transcribing indicator: a ring swept from transparent to full colour that turns
// clockwise once every 1.4 s, its opaque head leading. It fills a size × size box.
class OrbSpinner : public TimelineView {
    Q_OBJECT
public:
    OrbSpinner(const QColor &color, double size, std::optional<double> lineWidth = std::nullopt,
               QWidget *parent = nullptr);

    static constexpr double period = 1.4;

    // The given width, or max(2, 0.18 × size) when none is given.
    static double resolvedLineWidth(double size, std::optional<double> lineWidth);
    // The stroke's outer edge touches the box.
    static double ringDiameter(double size, std::optional<double> lineWidth);
    // Clockwise turn at t, in degrees, in [0, 360).
    static double angleAt(double t);

    void paintFrame(QPainter &painter, double t) const override;

    QColor color() const { return color_; }
    double spinnerSize() const { return size_; }
    void setColor(const QColor &color);

protected:
    QRegion frameRegion(double t) const override;

private:
    // The ring is the same at every turn; only where its sweep stands changes. Its pixels, their
    // coverage and their place around the centre are found once per placement on the device, and
    // a frame writes only those pixels: a conical gradient painted anew would go to Qt's thread
    // pool on every frame.
    struct RingPixel {
        int offset; // in the frame image, in pixels
        int coverage; // 0 to 255
        float turn; // counter-clockwise from 3 o'clock, in turns
    };
    struct Sweep {
        qreal ratio = 0;
        QPointF centre; // in the frame image's pixels
        QSize pixels;
        QColor color;
        std::vector<RingPixel> ring;
        std::vector<QRgb> colors; // premultiplied, around one turn
        QImage frame;
    };
    void paintSweep(QPainter &painter, double angle) const;
    const Sweep &sweep(qreal ratio, QPointF centre, QSize pixels) const;

    QColor color_;
    double size_;
    std::optional<double> lineWidth_;
    mutable Sweep sweep_;
};

} // namespace wendle
