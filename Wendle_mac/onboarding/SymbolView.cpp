/*
 * Draws the onboarding's symbols as vector paths on a 24-unit grid. The widget keeps one symbol,
 * colour and weight and paints through the static paint, which any other code can also call to
 * draw a symbol into any rectangle. The widget's side is fixed at construction to 1.15 times the
 * given size; setSymbol changes only symbol and colour, never the weight or size.
 */
#include "SymbolView.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wendle {

SymbolView::SymbolView(Symbol symbol, double size, const QColor &color, bool bold, QWidget *parent)
    : QWidget(parent)
    , symbol_(symbol)
    , size_(size)
    , color_(color)
    , bold_(bold)
{
    // Only the symbol's strokes and fills are painted; the rest of the square stays see-through
    // over the parent.
    setAttribute(Qt::WA_TranslucentBackground);
    // size_ never changes after this, so the fixed size stays equal to sizeHint.
    setFixedSize(sizeHint());
}

void SymbolView::setSymbol(Symbol symbol, const QColor &color)
{
    if (symbol == symbol_ && color == color_)
        return;
    symbol_ = symbol;
    color_ = color;
    update();
}

QSize SymbolView::sizeHint() const
{
    // e.g. a size of 13 gives 14.95, rounded up to a 15-pixel square.
    const int side = int(std::ceil(size_ * 1.15));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), symbol_, color_, bold_);
}

void SymbolView::paint(QPainter &painter, const QRectF &rect, Symbol symbol, const QColor &color, bool bold)
{
    // Drawn on a 24-unit grid scaled into rect.
    painter.save();
    painter.translate(rect.topLeft());
    // The pen width scales with the grid too, so a 2-unit line in a 15-pixel square is about 1.25
    // pixels; a rectangle that is not square stretches the symbol.
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    // Bold lines are 3 grid units wide, others 2.
    const double line = bold ? 3.0 : 2.0;
    QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // An open two-segment path a→b→c, used for the checkmarks and the arrow head.
    auto check = [&](QPointF a, QPointF b, QPointF c) {
        QPainterPath path(a);
        path.lineTo(b);
        path.lineTo(c);
        painter.drawPath(path);
    };

    switch (symbol) {
    case Symbol::checkmark:
        check({4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5});
        break;
    case Symbol::micFill: {
        // The capsule is filled without an outline; the stroking pen and empty brush come back for
        // the cup and stand.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(8, 2, 8, 13), 4, 4);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath cup;
        cup.moveTo(5, 11);
        // Starting at 180° and sweeping 180° counter-clockwise, the arc runs from the left edge
        // (5, 11) down through the bottom to (19, 11), a U under the capsule.
        cup.arcTo(QRectF(5, 4, 14, 14), 180, 180);
        painter.drawPath(cup);
        painter.drawLine(QPointF(12, 18), QPointF(12, 21.5));
        painter.drawLine(QPointF(8.5, 21.5), QPointF(15.5, 21.5));
        break;
    }
    case Symbol::exclamationTriangleFill: {
        QPainterPath triangle;
        triangle.moveTo(12, 2.5);
        triangle.lineTo(22.5, 20.5);
        triangle.lineTo(1.5, 20.5);
        triangle.closeSubpath();
        // A 1.5-unit pen with round joins strokes the filled triangle, rounding its corners.
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(color);
        painter.drawPath(triangle);
        // The mark is cut out of the fill.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // In this mode whatever is drawn erases the fill beneath it to transparent; only the pen's
        // alpha counts, not its colour.
        painter.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12, 8.5), QPointF(12, 13.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(12, 17), 1.4, 1.4);
        break;
    }
    // An outlined circle with a vertical shaft, and the check lambda drawing the arrow head at the
    // shaft's foot.
    case Symbol::arrowDownCircle:
        painter.drawEllipse(QPointF(12, 12), 10, 10);
        painter.drawLine(QPointF(12, 6.5), QPointF(12, 17));
        check({7.5, 12.5}, {12, 17}, {16.5, 12.5});
        break;
    case Symbol::checkmarkCircleFill:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 12), 11, 11);
        // The check is erased out of the filled disc, as with the triangle's mark.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.setPen(QPen(Qt::black, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        check({7, 12.5}, {10.5, 16}, {17, 8.5});
        break;
    case Symbol::lockShield: {
        QPainterPath shield;
        shield.moveTo(12, 2);
        shield.cubicTo(15, 4, 18, 4.5, 20.5, 4.5);
        shield.cubicTo(20.5, 13, 18, 18.5, 12, 22);
        shield.cubicTo(6, 18.5, 3.5, 13, 3.5, 4.5);
        shield.cubicTo(6, 4.5, 9, 4, 12, 2);
        painter.drawPath(shield);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(8.5, 11, 7, 5.5), 1, 1);
        painter.setPen(QPen(color, 1.6));
        painter.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: 0 to 180 × 16 is the upper half of the ellipse,
        // the shackle above the lock's body.
        painter.drawArc(QRectF(9.5, 7.5, 5, 6), 0, 180 * 16);
        break;
    }
    case Symbol::clockArrowCirclepath: {
        // An open circle whose start carries an arrow head, around clock hands.
        painter.drawArc(QRectF(3, 3, 18, 18), 150 * 16, -300 * 16);
        painter.drawLine(QPointF(3.6, 7.5), QPointF(4.3, 3.6));
        painter.drawLine(QPointF(3.6, 7.5), QPointF(7.4, 7.6));
        // The hands run from (12, 7.5) down to the centre, then out to (15, 14).
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 12));
        painter.drawLine(QPointF(12, 12), QPointF(15, 14));
        break;
    }
    }
    // Undoes the translate, scale, pen, brush and composition mode, so the caller's painter is
    // left as it was.
    painter.restore();
}

} // namespace wendle
