#pragma once

#include "TimelineView.h"

#include <QColor>
#include <QPainterPath>

namespace wendle {

// The recording indicator: a rounded square that breathes, squashes, morphs between a
// rounded square and a near-circle and turns once every 3.2 s, with a glow of its colour.
// The widget is the size × size box a layout places; the squash and the glow are painted
// beyond it (paintedRect()).
class LiquidDot : public TimelineView {
    Q_OBJECT
public:
    LiquidDot(const QColor &color, double size, bool animated, QWidget *parent = nullptr);

    static constexpr double period = 3.2;

    struct Frame {
        double cornerRadius; // as a fraction of the side
        double scaleX;
        double scaleY;
        double rotationDegrees; // clockwise on screen
    };
    // The dot's shape at t; a still dot is always the picture of phase 0.
    static Frame frameAt(double t, bool animated);
    // How far the picture reaches beyond each side of the box: the squash about 0.16 × size,
    // the glow about 0.5 × size further.
    static double bleed(double size);
    // A square of the given side centred on the origin, with curvature-continuous corners that
    // look like circular corners of cornerRadius, from 0 (sharp) to half the side (a circle).
    static QPainterPath continuousSquare(double side, double cornerRadius);

    QSize sizeHint() const override;
    QRectF paintedRect() const override;
    void paintFrame(QPainter &painter, double t) const override;

    QColor color() const { return color_; }
    double dotSize() const { return size_; }
    bool animated() const { return animated_; }
    void setColor(const QColor &color);
    void setDotSize(double size);
    void setAnimated(bool animated);

private:
    QPainterPath shapeAt(const Frame &frame) const;
    QColor color_;
    double size_;
    bool animated_;
};

} // namespace wendle
