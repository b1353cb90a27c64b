#include "LiquidDot.h"

#include "ShapeBlur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wendle {

namespace {

constexpr double shadowOpacity = 0.4;
constexpr double shadowRadiusFactor = 0.5;

} // namespace

LiquidDot::LiquidDot(const QColor &color, double size, bool animated, QWidget *parent)
    : TimelineView(parent)
    , color_(color)
    , size_(size)
    , animated_(animated)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setDotSize(size);
    setTicks(animated);
}

LiquidDot::Frame LiquidDot::frameAt(double t, bool animated)
{
    double p = animated ? std::fmod(t, period) / period : 0.0;
    if (!std::isfinite(p) || p < 0)
        p = 0;
    const double theta = 2 * std::numbers::pi * p;
    const double breath = 1 + 0.08 * std::sin(theta + std::numbers::pi / 3);
    const double wobble = 0.06 * std::sin(2 * theta);
    return Frame{
        .cornerRadius = 0.4 + 0.1 * std::sin(theta),
        .scaleX = breath * (1 + wobble),
        .scaleY = breath * (1 - wobble),
        .rotationDegrees = p * 360,
    };
}

double LiquidDot::bleed(double size)
{
    return std::ceil(size * (0.2 + shadowRadiusFactor));
}

QPainterPath LiquidDot::continuousSquare(double side, double cornerRadius)
{
    // Each corner is a quadrant of the superellipse |x|^3 + |y|^3 = a^3: its curvature falls to
    // zero where it meets the straight edge, so the outline has no kink in curvature. The
    // corner starts about 1.53 radii from the corner, which makes the turn look like a circular
    // corner of that radius; at the largest radii the corners meet and the square becomes a
    // near-circle.
    const double half = side / 2;
    const double extent = std::clamp(1.528 * cornerRadius, 0.0, half);
    const double inner = half - extent;
    constexpr int steps = 12;
    QPainterPath path;
    const QPointF centres[] = {{inner, inner}, {-inner, inner}, {-inner, -inner}, {inner, -inner}};
    for (int corner = 0; corner < 4; ++corner) {
        const double start = corner * std::numbers::pi / 2;
        for (int i = 0; i <= steps; ++i) {
            const double phi = start + (std::numbers::pi / 2) * i / steps;
            const double c = std::cos(phi);
            const double s = std::sin(phi);
            const QPointF point = centres[corner]
                + QPointF(extent * std::copysign(std::cbrt(c * c), c), extent * std::copysign(std::cbrt(s * s), s));
            if (corner == 0 && i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

QRectF LiquidDot::box() const
{
    const double margin = bleed(size_);
    return QRectF(margin, margin, size_, size_);
}

void LiquidDot::paintFrame(QPainter &painter, double t) const
{
    const Frame frame = frameAt(t, animated_);
    // Scale first, then turn: the squash axes turn with the dot.
    QTransform transform;
    transform.translate(box().center().x(), box().center().y());
    transform.rotate(frame.rotationDegrees);
    transform.scale(frame.scaleX, frame.scaleY);
    const QPainterPath shape = transform.map(continuousSquare(size_, frame.cornerRadius * size_));

    paintBlurredShape(painter, shape, color_, shadowRadiusFactor * size_, shadowOpacity);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, color_);
    painter.restore();
}

void LiquidDot::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void LiquidDot::setDotSize(double size)
{
    size_ = size;
    const double margin = bleed(size);
    setFixedSize(int(std::ceil(size + 2 * margin)), int(std::ceil(size + 2 * margin)));
    setContentsMargins(int(margin), int(margin), int(margin), int(margin));
    update();
}

void LiquidDot::setAnimated(bool animated)
{
    animated_ = animated;
    setTicks(animated);
}

} // namespace wendle
