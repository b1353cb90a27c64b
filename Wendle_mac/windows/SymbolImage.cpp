/*
 * Draws the pictograms as vector outlines. Each symbol is laid out on a 1 × 1 grid as centre lines
 * to stroke and shapes to fill. symbolPath widens the strokes by the weight's line width, unites
 * them with the fills and scales the result to the point size; its boolean steps run on paths
 * enlarged by booleanScale and are shrunk back afterwards. symbolIcon turns that outline into
 * transparent pixmaps at device ratios 1 and 2, and PictogramView fills it, centred, on every
 * paint. Nothing is cached, so each call rebuilds the path from the grid.
 */
#include "SymbolImage.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>

#include <cmath>

namespace wendle {

namespace {

// Line width as a fraction of the point size, per weight.
double lineWidth(SymbolWeight weight)
{
    // Widths are in grid units and scale with the point size: at 16 pt, bold strokes 0.13 × 16 ≈
    // 2.1 points and regular strokes 0.08 × 16 = 1.28.
    switch (weight) {
    case SymbolWeight::regular:
        return 0.08;
    case SymbolWeight::medium:
        return 0.09;
    case SymbolWeight::semibold:
        return 0.105;
    case SymbolWeight::bold:
        return 0.13;
    }
    // Reached only for a value outside the four weights; it falls back to the regular width.
    return 0.08;
}

// Joins the points into one open subpath: the first point starts it and each later one adds a
// straight segment, so no points gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

// Boolean operations flatten curves to polygons at a fixed tolerance in the paths' own units,
// which on a 1 × 1 grid leaves a circle with a handful of corners: they run 100 times larger.
constexpr double booleanScale = 100;

// Scales about the origin, so a path on the 1 × 1 grid maps to a factor × factor box at the
// origin.
QPainterPath scaled(const QPainterPath &path, double factor)
{
    return QTransform::fromScale(factor, factor).map(path);
}

QPainterPath subtracted(const QPainterPath &from, const QPainterPath &cut)
{
    // Both operands are enlarged by 100, subtracted, then shrunk by 1/100, so curves are flattened
    // on a 100 × 100 grid and keep their roundness.
    return scaled(scaled(from, booleanScale).subtracted(scaled(cut, booleanScale)), 1 / booleanScale);
}

// The symbols on a 1 × 1 grid: what is stroked, what is filled.
struct Drawing {
    // Centre lines, widened later by the weight's line width with round caps and joins.
    QPainterPath strokes;
    // Closed shapes filled as they are, whatever the weight.
    QPainterPath fills;
};

// A symbol with no case here returns an empty drawing, which yields an empty outline.
Drawing drawing(Symbol symbol)
{
    Drawing d;
    switch (symbol) {
    case Symbol::micFill: {
        // The capsule is filled; the cradle under it, the stem and the base are stroked.
        d.fills.addRoundedRect(QRectF(0.34, 0.04, 0.32, 0.6), 0.16, 0.16);
        const QRectF holder(0.2, 0.2, 0.6, 0.56);
        d.strokes.moveTo(0.2, 0.4);
        // The arc starts at the rectangle's mid-height, 0.48, so a short line first drops to it
        // from 0.4. It then sweeps 180° under the capsule through y = 0.76 to (0.8, 0.48), and the
        // next line climbs back to 0.4.
        d.strokes.arcTo(holder, 180, 180);
        d.strokes.lineTo(0.8, 0.4);
        d.strokes.addPath(polyline({{0.5, 0.77}, {0.5, 0.92}}));
        d.strokes.addPath(polyline({{0.36, 0.93}, {0.64, 0.93}}));
        break;
    }
    case Symbol::checkmark:
        d.strokes = polyline({{0.14, 0.54}, {0.4, 0.8}, {0.86, 0.22}});
        break;
    case Symbol::exclamationmarkCircleFill: {
        QPainterPath disc;
        disc.addEllipse(QPointF(0.5, 0.5), 0.46, 0.46);
        QPainterPath mark;
        mark.addRoundedRect(QRectF(0.445, 0.2, 0.11, 0.38), 0.055, 0.055);
        mark.addEllipse(QPointF(0.5, 0.73), 0.065, 0.065);
        // The mark is cut out of the disc rather than painted over it, so it shows whatever lies
        // beneath.
        d.fills = subtracted(disc, mark);
        break;
    }
    case Symbol::clockArrowCirclepath: {
        const QRectF circle(0.16, 0.12, 0.76, 0.76);
        // A circle running clockwise from the left over the top, its arrow at the start
        // pointing the other way round: back in time.
        d.strokes.arcMoveTo(circle, 165);
        // A sweep of −320° runs clockwise from 165° to −155° (205°), leaving a 40° gap on the left
        // where the arrowhead sits.
        d.strokes.arcTo(circle, 165, -320);
        QPointF tip;
        {
            // A scratch path finds the arc's start point without adding to the strokes; the tip
            // sits 0.05 below it.
            QPainterPath probe;
            probe.arcMoveTo(circle, 165);
            tip = probe.currentPosition() + QPointF(0, 0.05);
        }
        // A V with its point at the tip and its arms rising to either side.
        d.strokes.addPath(polyline({tip + QPointF(-0.12, -0.11), tip, tip + QPointF(0.11, -0.12)}));
        // The hands start 0.2 above the circle's centre (0.54, 0.5), come down to it, then turn
        // toward the lower right.
        d.strokes.addPath(polyline({{0.54, 0.3}, {0.54, 0.5}, {0.68, 0.6}}));
        break;
    }
    case Symbol::docOnDoc: {
        const QRectF back(0.32, 0.06, 0.54, 0.64);
        const QRectF front(0.14, 0.28, 0.54, 0.66);
        QPainterPath backOutline;
        backOutline.addRoundedRect(back, 0.1, 0.1);
        QPainterPath frontOutline;
        frontOutline.addRoundedRect(front, 0.1, 0.1);
        QPainterPathStroker stroker;
        stroker.setWidth(0.09);
        QPainterPath frontArea;
        frontArea.addRoundedRect(front.adjusted(-0.1, -0.1, 0.1, 0.1), 0.16, 0.16);
        // The back sheet hides behind the front one, with a gap around it.
        d.strokes = frontOutline;
        // The back sheet's outline becomes a 0.09-wide band and is filled, with the front sheet
        // grown by 0.1 on every side cut out of it. It keeps that width at any weight, while the
        // front outline is stroked at the weight's width.
        d.fills = subtracted(stroker.createStroke(backOutline), frontArea);
        break;
    }
    case Symbol::chevronLeft:
        d.strokes = polyline({{0.64, 0.12}, {0.3, 0.5}, {0.64, 0.88}});
        break;
    case Symbol::trash:
        // The lid line, the handle, the tapering can and two slats, all stroked.
        d.strokes = polyline({{0.12, 0.2}, {0.88, 0.2}});
        d.strokes.addPath(polyline({{0.36, 0.2}, {0.38, 0.08}, {0.62, 0.08}, {0.64, 0.2}}));
        d.strokes.addPath(polyline({{0.21, 0.2}, {0.27, 0.92}, {0.73, 0.92}, {0.79, 0.2}}));
        d.strokes.addPath(polyline({{0.41, 0.36}, {0.41, 0.76}}));
        d.strokes.addPath(polyline({{0.59, 0.36}, {0.59, 0.76}}));
        break;
    case Symbol::lock: {
        d.fills.addRoundedRect(QRectF(0.16, 0.44, 0.68, 0.52), 0.09, 0.09);
        const QRectF shackle(0.3, 0.08, 0.4, 0.44);
        d.strokes.moveTo(0.3, 0.48);
        d.strokes.lineTo(0.3, 0.3);
        // The shortened shackle box is 0.4 tall with its centre at y = 0.28, so the line reaches
        // 0.3 and a 0.02 join leads to the arc's start. The −180° sweep passes clockwise over the
        // top at 0.08 to (0.7, 0.28), and the legs end at 0.48, inside the body that starts at
        // 0.44.
        d.strokes.arcTo(shackle.adjusted(0, 0, 0, -0.04), 180, -180);
        d.strokes.lineTo(0.7, 0.48);
        break;
    }
    }
    return d;
}

} // namespace

QPainterPath symbolPath(Symbol symbol, double pointSize, SymbolWeight weight)
{
    const Drawing d = drawing(symbol);
    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth(weight));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Fills and widened strokes are united at the enlarged scale, and one final factor of
    // pointSize / 100 brings the grid to pointSize: at 16 pt that factor is 0.16.
    QPainterPath outline = scaled(d.fills, booleanScale);
    // A symbol with fills only, such as the exclamation mark, skips the union.
    if (!d.strokes.isEmpty())
        outline = outline.united(scaled(stroker.createStroke(d.strokes), booleanScale));
    return scaled(outline, pointSize / booleanScale);
}

QIcon symbolIcon(Symbol symbol, double pointSize, SymbolWeight weight, const QColor &color)
{
    const QPainterPath path = symbolPath(symbol, pointSize, weight);
    QIcon icon;
    // At 16 pt the pixmaps are 16 and 32 pixels square, and with its device pixel ratio each
    // covers 16 points, so the same path fills both. A fractional size rounds up: 13.5 pt gives 14
    // and 27.
    for (qreal ratio : {1.0, 2.0}) {
        const int side = int(std::ceil(pointSize * ratio));
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

PictogramView::PictogramView(Symbol symbol, double pointSize, SymbolWeight weight, const QColor &color,
                             QWidget *parent)
    : QWidget(parent)
    , symbol_(symbol)
    , pointSize_(pointSize)
    , weight_(weight)
    , color_(color)
{
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PictogramView::setColor(const QColor &color)
{
    // An unchanged colour skips the repaint.
    if (color == color_)
        return;
    color_ = color;
    update();
}

QSize PictogramView::sizeHint() const
{
    const int side = int(std::ceil(pointSize_));
    return {side, side};
}

void PictogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifting by half the spare width and height centres the pointSize box: a 16 pt symbol in a
    // 24 × 20 widget starts at (4, 2).
    painter.translate((width() - pointSize_) / 2, (height() - pointSize_) / 2);
    painter.fillPath(symbolPath(symbol_, pointSize_, weight_), color_);
}

} // namespace wendle
