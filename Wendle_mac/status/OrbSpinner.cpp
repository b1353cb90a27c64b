#include "OrbSpinner.h"

#include <QConicalGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace wendle {

namespace {

QColor atOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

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

void OrbSpinner::paintFrame(QPainter &painter, double t) const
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
    sweep.setColorAt(1.0 - 0.3, atOpacity(color_, 0.15));
    sweep.setColorAt(1.0, atOpacity(color_, 0.0));

    QPen pen(QBrush(sweep), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    painter.rotate(angleAt(t));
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
