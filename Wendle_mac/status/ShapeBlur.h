#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace wendle {

// Paints a shape filled with colour and blurred: the soft glows and shadows of the shared
// views. The blur radius is taken as two deviations of a Gaussian, and opacity scales the
// result. The painter's device pixel ratio sets the resolution.
void paintBlurredShape(QPainter &painter, const QPainterPath &shape, const QColor &color, double blurRadius,
                       double opacity);

} // namespace wendle
