#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The keyboard focus ring of the controls that draw themselves on the Theme's dark surfaces
// (the round buttons of the home window and the recents page, the setup's footer buttons).
namespace wendle::FocusRing {

// Its width in points.
constexpr double width = 2;

// The primary text colour: against the window's background, the surfaces and the accent fill
// alike it stands out at more than the 3 : 1 a control's outline needs.
QColor color();

// Strokes the ring along the inside of a rounded rectangle (a circle when radius is half its
// side), so it needs no room beyond the control and covers none of its neighbours.
void paint(QPainter &painter, const QRectF &outline, double radius);

// The same for a push button drawn by a style sheet: its edge becomes the ring while it has the
// focus, and its padding gives way by what the ring adds to the edge it had (border), so the
// title does not move.
QString styleSheetRule(int paddingVertical, int paddingHorizontal, int border);

} // namespace wendle::FocusRing
