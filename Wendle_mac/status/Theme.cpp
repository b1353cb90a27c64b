#include "Theme.h"

#include "Colors.h"

#include <QPointF>

namespace wendle::Theme {

namespace {

using Colors::withOpacity;

ThemeAnimation bezier(QPointF c1, QPointF c2, std::chrono::milliseconds duration)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return {curve, duration};
}

} // namespace

// Function-local statics: each value is made once, safely against concurrent first reads, and
// a derived colour makes its base on first use.
const QColor &background()
{
    static const QColor c(10, 11, 15);
    return c;
}
const QColor &surface()
{
    static const QColor c(26, 29, 37);
    return c;
}
const QColor &surfaceRaised()
{
    static const QColor c(33, 37, 47);
    return c;
}
const QColor &hairline()
{
    static const QColor c = withOpacity(QColor(255, 255, 255), 0.06);
    return c;
}
const QColor &stroke()
{
    static const QColor c = withOpacity(QColor(255, 255, 255), 0.1);
    return c;
}
const QColor &textPrimary()
{
    static const QColor c(244, 244, 246);
    return c;
}
const QColor &textSecondary()
{
    static const QColor c = withOpacity(textPrimary(), 0.64);
    return c;
}
const QColor &textTertiary()
{
    // Half, not 40 %: the captions, dates and step counters drawn in it read at 4.5 : 1 on the
    // background and both surfaces only from about 48 % (40 % read 3.5 : 1).
    static const QColor c = withOpacity(textPrimary(), 0.5);
    return c;
}
const QColor &textQuaternary()
{
    static const QColor c = withOpacity(textPrimary(), 0.22);
    return c;
}
const QColor &accent()
{
    static const QColor c(255, 90, 74);
    return c;
}
const QColor &amber()
{
    static const QColor c(255, 179, 64);
    return c;
}
const QColor &warning()
{
    static const QColor c = amber();
    return c;
}
const QColor &green()
{
    static const QColor c(48, 209, 88);
    return c;
}
const QColor &red()
{
    static const QColor c(255, 69, 58);
    return c;
}
const QColor &violet()
{
    static const QColor c(155, 140, 255);
    return c;
}

const ThemeAnimation &spring()
{
    static const ThemeAnimation a = bezier({0.4, 1.4}, {0.3, 1.0}, std::chrono::milliseconds(450));
    return a;
}

const ThemeAnimation &ease()
{
    static const ThemeAnimation a = bezier({0.42, 0.0}, {0.58, 1.0}, std::chrono::milliseconds(300));
    return a;
}

} // namespace wendle::Theme
