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
    // The glow's rectangle is most of the picture, and a turn of a frame changes a tenth of its
    // pixels: the home window's 81-point dot would otherwise send the X server 150 kB a frame,
    // more than its connection takes without waiting for the server to read.
    setRepaintsChangedPixelsOnly(true);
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
    // Each corner is a quadrant of a superellipse |x/e|^n + |y/e|^n = 1 with n > 2: its
    // curvature falls to zero where it meets the straight edge (or the next corner), so the
    // outline has no kink in curvature. A corner stands for a circular corner of radius r when
    // it crosses the diagonal where that circle would: e (1 - 2^(-1/n)) = r (1 - 1/sqrt 2).
    // Up to about 0.35 × side that holds with n = 3 and e = 1.42 r; beyond, the corners fill
    // the side (e = half) and n falls from 3 to 2, where the square is a circle. The outline
    // thus changes with every radius up to half the side, and never leaves the square.
    const double half = side / 2;
    const double r = std::clamp(cornerRadius, 0.0, half);
    constexpr double circleInset = 1 - std::numbers::sqrt2 / 2;
    const double cubeInset = 1 - std::exp2(-1.0 / 3);
    double extent = r * circleInset / cubeInset;
    double exponent = 3;
    if (extent > half) {
        extent = half;
        exponent = std::numbers::ln2 / -std::log1p(-r * circleInset / half);
    }
    const double inner = half - extent;
    const double power = 2 / exponent;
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
                + QPointF(extent * std::copysign(std::pow(std::abs(c), power), c),
                          extent * std::copysign(std::pow(std::abs(s), power), s));
            if (corner == 0 && i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

QSize LiquidDot::sizeHint() const
{
    return QSize(int(std::ceil(size_)), int(std::ceil(size_)));
}

QRectF LiquidDot::paintedRect() const
{
    const double margin = bleed(size_);
    return QRectF(-margin, -margin, size_ + 2 * margin, size_ + 2 * margin);
}

void LiquidDot::paintFrame(QPainter &painter, double t) const
{
    const QPainterPath shape = shapeAt(frameAt(t, animated_));
    paintBlurredShape(painter, shape, color_, shadowRadiusFactor * size_, shadowOpacity);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, color_);
    painter.restore();
}

QPainterPath LiquidDot::shapeAt(const Frame &frame) const
{
    // Scale first, then turn: the squash axes turn with the dot.
    QTransform transform;
    transform.translate(size_ / 2, size_ / 2);
    transform.rotate(frame.rotationDegrees);
    transform.scale(frame.scaleX, frame.scaleY);
    return transform.map(continuousSquare(size_, frame.cornerRadius * size_));
}

void LiquidDot::setColor(const QColor &color)
{
    color_ = color;
    pictureChanged();
}

void LiquidDot::setDotSize(double size)
{
    size_ = size;
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    paintedRectChanged();
}

void LiquidDot::setAnimated(bool animated)
{
    animated_ = animated;
    setTicks(animated);
}

} // namespace wendle
