#include "LiquidDot.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wendle {

namespace {

constexpr double shadowOpacity = 0.4;
constexpr double shadowRadiusFactor = 0.5;

// One running-sum box blur pass along rows (horizontal) or columns of an alpha mask.
void boxBlurPass(QImage &mask, int radius, bool horizontal)
{
    uchar *bits = mask.bits();
    const qsizetype stride = mask.bytesPerLine();
    const int lines = horizontal ? mask.height() : mask.width();
    const int length = horizontal ? mask.width() : mask.height();
    const qsizetype lineStep = horizontal ? stride : 1;
    const qsizetype step = horizontal ? 1 : stride;
    const int window = 2 * radius + 1;
    std::vector<int> source(size_t(length), 0);
    for (int line = 0; line < lines; ++line) {
        uchar *first = bits + line * lineStep;
        for (int i = 0; i < length; ++i)
            source[size_t(i)] = first[i * step];
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += source[size_t(i)];
        for (int i = 0; i < length; ++i) {
            first[i * step] = uchar(sum / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum -= leaving >= 0 ? source[size_t(leaving)] : 0;
            sum += entering < length ? source[size_t(entering)] : 0;
        }
    }
}

// Three box passes each way approach a Gaussian of deviation sigma closely enough for a glow.
void gaussianBlur(QImage &mask, double sigma)
{
    const int radius = std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    if (radius == 0)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(mask, radius, true);
        boxBlurPass(mask, radius, false);
    }
}

// The glow: the final shape, blurred, in the dot's colour at 40 % of its opacity. The blur
// radius is taken as two deviations of the Gaussian. A glow has no detail finer than its
// deviation, so it is blurred at a resolution where that is at most 4 pixels and drawn
// scaled up: for the 81-point dot this cuts a frame from about 10 ms to well under one.
void paintShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double blurRadius)
{
    const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal dpr = std::min(deviceRatio, 4 / std::max(blurRadius / 2, 1e-6));
    const QRectF area = shape.boundingRect().adjusted(-blurRadius, -blurRadius, blurRadius, blurRadius);
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    if (pixels.isEmpty())
        return;

    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.scale(dpr, dpr);
        maskPainter.translate(-area.topLeft());
        maskPainter.fillPath(shape, Qt::black);
    }
    gaussianBlur(mask, blurRadius / 2 * dpr);

    QImage glow(pixels, QImage::Format_ARGB32_Premultiplied);
    glow.fill(color);
    {
        QPainter glowPainter(&glow);
        glowPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        glowPainter.drawImage(0, 0, mask);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * shadowOpacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area.topLeft(), QSizeF(pixels) / dpr), glow);
    painter.restore();
}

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

    paintShadow(painter, shape, color_, shadowRadiusFactor * size_);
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
