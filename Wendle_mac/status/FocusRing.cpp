/*
 * Draws the keyboard focus ring in the primary text colour, either by stroking inside a rounded
 * rectangle or as a style sheet rule that turns a button's border into the ring.
 */
#include "FocusRing.h"

#include "Theme.h"

#include <QPainter>

#include <algorithm>

namespace wendle::FocusRing {

QColor color()
{
    return Theme::textPrimary();
}

void paint(QPainter &painter, const QRectF &outline, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color(), width));
    painter.setBrush(Qt::NoBrush);
    // The pen is inset by half its width, so the stroke's outer edge lies on the outline. The
    // corner shrinks by the same amount: radius 8 with width 2 strokes at 7, and never below 0.
    const double inset = width / 2;
    const double inner = std::max(0.0, radius - inset);
    painter.drawRoundedRect(outline.adjusted(inset, inset, -inset, -inset), inner, inner);
    painter.restore();
}

QString styleSheetRule(int paddingVertical, int paddingHorizontal, int border)
{
    // What the ring adds to the old border: with border 1, padding 6 by 12 becomes 5 by 11, and
    // padding is never negative.
    const int giving = int(width) - border;
    return QStringLiteral(" QPushButton:focus { border: %1px solid %2; padding: %3px %4px; }")
        .arg(int(width))
        .arg(color().name(QColor::HexRgb))
        .arg(std::max(0, paddingVertical - giving))
        .arg(std::max(0, paddingHorizontal - giving));
}

} // namespace wendle::FocusRing
