/*
 * Draws a brand glyph: a filled dot and two quadratic arcs on a 24-unit grid, scaled by size
 * divided by grid. paintEvent and image() both go through paintGlyph, so the widget and an
 * exported image show the same picture, and setColor repaints with the new colour.
 */
#include "WendleGlyph.h"

#include "ViewImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace wendle {

WendleGlyph::WendleGlyph(double size, const QColor &color, double stroke, QWidget *parent)
    : QWidget(parent)
    , size_(size)
    , color_(color)
    , stroke_(stroke)
{
    // Rounding up keeps a fractional size such as 20.5 in a 21-pixel box, so the glyph is not
    // clipped.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

QPainterPath WendleGlyph::innerArc(double unit)
{
    // With size 48 the unit is 2, so the inner arc runs from (29, 17) to (29, 31), bending toward
    // (36, 24).
    QPainterPath path(QPointF(14.5, 8.5) * unit);
    path.quadTo(QPointF(18, 12) * unit, QPointF(14.5, 15.5) * unit);
    return path;
}

QPainterPath WendleGlyph::outerArc(double unit)
{
    QPainterPath path(QPointF(17.5, 6) * unit);
    path.quadTo(QPointF(23, 12) * unit, QPointF(17.5, 18) * unit);
    return path;
}

double WendleGlyph::outerStroke(double stroke)
{
    // A stroke of 1.5 gives 1.2; a stroke of 0.6 is held at 0.5.
    return std::max(0.5, stroke - 0.3);
}

void WendleGlyph::paintGlyph(QPainter &painter) const
{
    // The grid unit comes from size, not from the widget's geometry; the widget's fixed size
    // keeps the two equal.
    const double unit = size_ / grid;
    auto arcPen = [&](const QColor &color, double width) {
        QPen pen(color, width * unit, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        return pen;
    };
    QColor faded = color_;
    // The fade scales the colour's own alpha, so a colour at 0.5 alpha gives 0.275.
    faded.setAlphaF(float(color_.alphaF() * 0.55));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    // The dot is centred at (9, 12), level with both arcs' midpoints.
    painter.drawEllipse(QRectF(6 * unit, 9 * unit, 6 * unit, 6 * unit));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(arcPen(color_, stroke_));
    painter.drawPath(innerArc(unit));
    painter.setPen(arcPen(faded, outerStroke(stroke_)));
    painter.drawPath(outerArc(unit));
    painter.restore();
}

QImage WendleGlyph::image(qreal devicePixelRatio) const
{
    return paintedImage(QSizeF(size_, size_), devicePixelRatio,
                        [&](QPainter &painter) { paintGlyph(painter); });
}

void WendleGlyph::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void WendleGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintGlyph(painter);
}

} // namespace wendle
