#pragma once

#include <QColor>
#include <QEasingCurve>

#include <chrono>

namespace wendle {

// A timed curve the views animate their changes with.
struct ThemeAnimation {
    QEasingCurve curve;
    std::chrono::milliseconds duration;
};

// The one dark palette and the two shared animations. The values are fixed: they follow
// neither the desktop's light or dark scheme nor its accent colour. Each is built once, on
// first read, so views that repaint every frame read them without building anything.
namespace Theme {

const QColor &background();
const QColor &surface();
const QColor &surfaceRaised();
const QColor &hairline();
const QColor &stroke();
const QColor &textPrimary();
const QColor &textSecondary();
const QColor &textTertiary();
const QColor &textQuaternary();
const QColor &accent();
const QColor &amber();
// Its own member, with amber's value: onboarding's settings hint reads this one.
const QColor &warning();
const QColor &green();
const QColor &red();
const QColor &violet();

// Bezier (0.4, 1.4) (0.3, 1.0) over 0.45 s: passes its target by about 5 % a little before
// the middle, then settles on it.
const ThemeAnimation &spring();
// The standard ease-in-ease-out, (0.42, 0) (0.58, 1), over 0.3 s.
const ThemeAnimation &ease();

} // namespace Theme

} // namespace wendle
