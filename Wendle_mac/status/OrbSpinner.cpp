#include "OrbSpinner.h"

#include "Colors.h"
#include "FramePainting.h"

#include <QConicalGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wendle {

OrbSpinner::OrbSpinner(const QColor &color, double size, std::optional<double> lineWidth, QWidget *parent)
    : TimelineView(parent)
    , color_(color)
    , size_(size)
    , lineWidth_(lineWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

double OrbSpinner::resolvedLineWidth(double size, std::optional<double> lineWidth)
{
    return lineWidth.value_or(std::max(2.0, 0.18 * size));
}

double OrbSpinner::ringDiameter(double size, std::optional<double> lineWidth)
{
    return size - resolvedLineWidth(size, lineWidth);
}

double OrbSpinner::angleAt(double t)
{
    const double turn = std::fmod(t, period) / period;
    return std::isfinite(turn) && turn >= 0 ? turn * 360 : 0;
}

namespace {

constexpr int sweepSteps = 1024;

// The colour at a position of paintSweep's conical gradient (its stops mirrored): full colour at
// 0, 15 % at 0.7, nothing at 1.
QColor sweepColor(const QColor &color, double position)
{
    const double p = 1 - position;
    const double opacity = p <= 0.3 ? 0.15 * p / 0.3 : 0.15 + 0.85 * (p - 0.3) / 0.7;
    return Colors::withOpacity(color, opacity);
}

// Each channel of a premultiplied pixel times coverage / 255.
QRgb covered(QRgb pixel, int coverage)
{
    const quint32 rb = (pixel & 0x00ff00ffu) * quint32(coverage) + 0x00800080u;
    const quint32 ag = ((pixel >> 8) & 0x00ff00ffu) * quint32(coverage) + 0x00800080u;
    return (((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu)
        | ((ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u);
}

} // namespace

void OrbSpinner::paintFrame(QPainter &painter, double t) const
{
    // Where the painting lands, a widget rendered into an image included.
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22()) {
        paintSweep(painter, angleAt(t));
        return;
    }
    const qreal ratio = toDevice.m11();
    // A pixel more on every side for the stroke's antialiased edge.
    const QRect pixels = toDevice.mapRect(QRectF(rect())).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QPointF centre = toDevice.map(QPointF(width() / 2.0, height() / 2.0)) - QPointF(pixels.topLeft());
    const Sweep &current = sweep(ratio, centre, pixels.size());

    auto *bits = reinterpret_cast<QRgb *>(sweep_.frame.bits());
    const double shift = angleAt(t) / 360;
    for (const RingPixel &pixel : current.ring) {
        double position = pixel.turn + shift;
        position -= std::floor(position);
        // Rounded to a step as Qt's gradients do, so the head falls where Qt would put it.
        const int step = int(position * (sweepSteps - 1) + 0.5) % sweepSteps;
        bits[pixel.offset] = covered(current.colors[size_t(step)], pixel.coverage);
    }
    drawOnDevicePixels(painter, current.frame, pixels);
}

const OrbSpinner::Sweep &OrbSpinner::sweep(qreal ratio, QPointF centre, QSize pixels) const
{
    Sweep &s = sweep_;
    if (s.ratio == ratio && s.centre == centre && s.pixels == pixels && s.color == color_)
        return s;
    s.ratio = ratio;
    s.centre = centre;
    s.pixels = pixels;
    s.color = color_;

    // The ring's coverage: the stroke in one opaque colour, as paintSweep would lay it.
    QImage coverage(pixels, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(centre);
        painter.scale(ratio, ratio);
        painter.setPen(QPen(Qt::black, resolvedLineWidth(size_, lineWidth_), Qt::SolidLine, Qt::RoundCap,
                            Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        const double radius = ringDiameter(size_, lineWidth_) / 2;
        painter.drawEllipse(QPointF(0, 0), radius, radius);
    }
    s.ring.clear();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            // Clockwise on screen is the positive angle of atan2 with y growing downwards.
            const double clockwise = std::atan2(y + 0.5 - centre.y(), x + 0.5 - centre.x());
            double turn = -clockwise / (2 * std::numbers::pi);
            turn -= std::floor(turn);
            s.ring.push_back({y * pixels.width() + x, alpha, float(turn)});
        }
    }
    s.colors.resize(sweepSteps);
    for (int i = 0; i < sweepSteps; ++i)
        s.colors[size_t(i)] = sweepColor(color_, double(i) / (sweepSteps - 1)).rgba();
    for (QRgb &c : s.colors)
        c = qPremultiply(c);
    s.frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    s.frame.fill(Qt::transparent);
    return s;
}

// Only the ring turns: what its hole shows is not painted again.
QRegion OrbSpinner::frameRegion(double) const
{
    const double lineWidth = resolvedLineWidth(size_, lineWidth_);
    const double radius = ringDiameter(size_, lineWidth_) / 2;
    return ringRegion(QRectF(rect()).center(), radius - lineWidth / 2 - 2, radius + lineWidth / 2 + 2);
}

void OrbSpinner::paintSweep(QPainter &painter, double angle) const
{
    const double lineWidth = resolvedLineWidth(size_, lineWidth_);
    const double diameter = ringDiameter(size_, lineWidth_);
    const QPointF centre(width() / 2.0, height() / 2.0);

    // The sweep runs clockwise from 3 o'clock: transparent, then 15 % at 0.3 of the turn, then
    // full colour as it comes back round. Qt's conical gradient runs counter-clockwise on
    // screen, so the stops are laid out mirrored (position = 1 - location); the opaque end then
    // sits just above 3 o'clock and leads as the ring turns clockwise.
    QConicalGradient sweep(QPointF(0, 0), 0);
    sweep.setColorAt(0.0, color_);
    sweep.setColorAt(1.0 - 0.3, Colors::withOpacity(color_, 0.15));
    sweep.setColorAt(1.0, Colors::withOpacity(color_, 0.0));

    QPen pen(QBrush(sweep), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    painter.rotate(angle);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), diameter / 2, diameter / 2);
    painter.restore();
}

void OrbSpinner::setColor(const QColor &color)
{
    color_ = color;
    update();
}

} // namespace wendle
