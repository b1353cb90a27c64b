#include "MenuBarGlyph.h"

#include "ViewImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace wendle {

namespace {

constexpr QPointF centre(11, 11);
constexpr double innerRadius = 5.3;
constexpr double outerRadius = 8.2;

struct Look {
    double dotRadius;
    double innerAlpha;
    double outerAlpha;
};

Look lookOf(MenuBarGlyph::State::Kind kind)
{
    using Kind = MenuBarGlyph::State::Kind;
    switch (kind) {
    case Kind::recording:
        return {3.5, 1.0, 0.75};
    case Kind::transcribing:
        return {2.6, 0.55, 0.35};
    case Kind::error:
        return {2.6, 0.65, 0.35};
    case Kind::idle:
        break;
    }
    return {2.6, 0.85, 0.65};
}

// The colour with its alpha replaced, not multiplied.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

void fillCircle(QPainter &painter, QPointF at, double radius, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at, radius, radius);
}

void strokeCircle(QPainter &painter, QPointF at, double radius, double width, const QColor &color)
{
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, radius, radius);
}

} // namespace

QColor MenuBarGlyph::labelColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QImage MenuBarGlyph::image(const State &state, qreal devicePixelRatio, const QColor &label)
{
    return paintedImage(QSizeF(grid, grid), devicePixelRatio, [&](QPainter &painter) {
        painter.translate(0, grid);
        painter.scale(1, -1);
        draw(painter, state, QRectF(0, 0, grid, grid), label);
    });
}

QIcon MenuBarGlyph::icon(const State &state, const QColor &label)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(image(state, ratio, label)));
    return icon;
}

void MenuBarGlyph::draw(QPainter &painter, const State &state, const QRectF &rect, const QColor &label)
{
    const double unit = rect.width() / grid;
    const Look look = lookOf(state.kind);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(unit, unit);
    fillCircle(painter, centre, look.dotRadius, label);
    strokeCircle(painter, centre, innerRadius, 1.7, withAlpha(label, look.innerAlpha));
    strokeCircle(painter, centre, outerRadius, 1.5, withAlpha(label, look.outerAlpha));
    painter.restore();

    if (state.kind == State::Kind::transcribing)
        drawOrbitDot(painter, label, unit, state.satelliteAngleDegrees);
    else if (state.kind == State::Kind::error)
        drawErrorBadge(painter, label, unit);
}

void MenuBarGlyph::drawOrbitDot(QPainter &painter, const QColor &color, double unit, double angleDegrees)
{
    const double theta = angleDegrees * std::numbers::pi / 180;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(unit, unit);
    fillCircle(painter, centre + innerRadius * QPointF(std::cos(theta), std::sin(theta)), 1.2, color);
    painter.restore();
}

void MenuBarGlyph::drawErrorBadge(QPainter &painter, const QColor &color, double unit)
{
    const QPointF badge(16.5, 16.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(unit, unit);
    fillCircle(painter, badge, 3.8, color);
    // The mark is a hole in the disc: painted in one opaque colour on the disc it would vanish
    // wherever only the icon's shape shows, and the window colour would clash with a panel of
    // another colour. Cut out, the panel shows through it on any background.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16.5, 14.2), QPointF(16.5, 16.1));
    fillCircle(painter, QPointF(16.5, 17.4), 0.5, Qt::black);
    painter.restore();
}

} // namespace wendle
