#include "FramePainting.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace wendle {

namespace {

// One row of an image drawn scaled or clipped to many rectangles is one span; 64 stay under the
// engine's threshold.
constexpr int bandRows = 64;

// Whether the painter's coordinates reach its device only moved and scaled alike on both axes,
// so that a device pixel is a square of the painter's coordinates.
bool movesAndScales(const QTransform &toDevice)
{
    return toDevice.type() <= QTransform::TxScale && toDevice.m11() == toDevice.m22();
}

// The painter's coordinates with its own transform taken away: what is left is where Qt
// redirected the painting (a widget rendered into an image) and the device's pixel ratio.
QTransform deviceBase(QPainter &painter)
{
    painter.save();
    painter.resetTransform();
    const QTransform base = painter.deviceTransform();
    painter.restore();
    return base;
}

} // namespace

void drawOnDevicePixels(QPainter &painter, const QImage &image, const QRect &pixels, const QRegion &covered)
{
    const QTransform fromDevice = deviceBase(painter).inverted();
    const QRegion clip = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto draw = [&](const QRect &part) {
        painter.drawImage(fromDevice.mapRect(QRectF(part)), image,
                          QRectF(QPointF(part.topLeft() - pixels.topLeft()), QSizeF(part.size())));
    };
    if (painter.hasClipping() || (clip.rectCount() <= 1 && covered.isEmpty())) {
        draw(pixels);
    } else {
        QRegion parts = covered.isEmpty() ? QRegion(pixels) : covered & pixels;
        if (!clip.isEmpty())
            parts &= clip;
        // Qt blends under such a clip span by span, one span a row: a few rows at a time stay
        // under its thread pool's threshold.
        for (const QRect &part : parts)
            for (int top = part.top(); top <= part.bottom(); top += bandRows)
                draw(QRect(part.left(), top, part.width(), std::min(bandRows, part.bottom() + 1 - top)));
    }
    painter.restore();
}

QRegion ringRegion(QPointF centre, double inner, double outer)
{
    // Eight rows a band: the sides of a ring of a hundred points take a few pixels of each row,
    // and the region stays a few dozen rectangles.
    constexpr int ringRows = 8;
    QRegion region;
    if (outer <= 0)
        return region;
    // The bands lie on rows counted from the centre's, so that the bands of two rings on one
    // centre, or of one ring's last and next frames, fall on the same rows and their union keeps
    // as few rectangles: every rectangle is one more request to the X server at the flush.
    const int anchor = int(std::floor(centre.y()));
    const int top = anchor - ringRows * int(std::ceil((anchor - (centre.y() - outer)) / ringRows));
    const int bottom = int(std::ceil(centre.y() + outer));
    // Made in one go: the bands come sorted and apart, as a region keeps its rectangles.
    std::vector<QRect> rects;
    for (int y = top; y < bottom; y += ringRows) {
        const double near = std::max({0.0, y - centre.y(), centre.y() - (y + ringRows)});
        const double far = std::max(std::abs(y - centre.y()), std::abs(y + ringRows - centre.y()));
        if (near >= outer)
            continue;
        const double reach = std::sqrt(outer * outer - near * near);
        const double hole = far < inner ? std::sqrt(inner * inner - far * far) : 0.0;
        const int left = int(std::floor(centre.x() - reach));
        const int right = int(std::ceil(centre.x() + reach));
        const int rows = std::min(ringRows, bottom - y);
        const int holeLeft = int(std::ceil(centre.x() - hole));
        const int holeRight = int(std::floor(centre.x() + hole));
        if (hole <= 1 || holeLeft <= left || holeRight >= right) {
            rects.emplace_back(left, y, right - left, rows);
            continue;
        }
        rects.emplace_back(left, y, holeLeft - left, rows);
        rects.emplace_back(holeRight, y, right - holeRight, rows);
    }
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

void paintThroughImage(QPainter &painter, const QRectF &area, double opacity, QImage &buffer,
                       const std::function<void(QPainter &)> &paint)
{
    const QTransform toDevice = painter.deviceTransform();
    if (!movesAndScales(toDevice)) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        paint(painter);
        painter.restore();
        return;
    }
    const QRect pixels = toDevice.mapRect(area).toAlignedRect();
    if (pixels.isEmpty())
        return;
    if (buffer.width() < pixels.width() || buffer.height() < pixels.height())
        buffer = QImage(pixels.size().expandedTo(buffer.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y)
        std::memset(buffer.scanLine(y), 0, size_t(pixels.width()) * 4);
    {
        QPainter image(&buffer);
        image.setRenderHints(painter.renderHints());
        image.setClipRect(QRect(QPoint(0, 0), pixels.size()));
        image.setWorldTransform(toDevice * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        paint(image);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    drawOnDevicePixels(painter, buffer, pixels);
    painter.restore();
}

namespace {

QPen ringPen(const QColor &color, double lineWidth)
{
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// The part of a stroked circle's outline between the negative axes, as a closed band. Qt's
// stroker outlines a circle as two loops of four curves, one along the outside and one back
// along the inside, each curve ending on the axes: the quarter is the outer curve there, a
// line inwards along the axis, the inner curve back and a line out. Where the outline is made
// otherwise (another Qt, a pen as wide as the circle) there is no quarter.
QPainterPath topLeftQuarter(const QPainterPath &outline)
{
    struct Curve {
        QPointF start, first, second, end;
    };
    std::vector<Curve> curves;
    int pointsInside = 0;
    QPointF last;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element element = outline.elementAt(i);
        const QPointF point(element.x, element.y);
        if (point.x() < 0 && point.y() < 0)
            ++pointsInside;
        if (element.isCurveTo() && i + 2 < outline.elementCount()) {
            const Curve curve{last, point, outline.elementAt(i + 1), outline.elementAt(i + 2)};
            auto onX = [](QPointF p) { return p.y() == 0 && p.x() < 0; };
            auto onY = [](QPointF p) { return p.x() == 0 && p.y() < 0; };
            if ((onX(curve.start) && onY(curve.end)) || (onY(curve.start) && onX(curve.end)))
                curves.push_back(curve);
        }
        last = point;
    }
    // Only the two curves' control points lie inside the quarter, and they run opposite ways.
    if (outline.elementCount() != 26 || curves.size() != 2 || pointsInside != 4
        || (curves[0].end.x() == 0) != (curves[1].start.x() == 0))
        return QPainterPath();
    QPainterPath quarter;
    quarter.setFillRule(Qt::WindingFill);
    quarter.moveTo(curves[0].start);
    quarter.cubicTo(curves[0].first, curves[0].second, curves[0].end);
    quarter.lineTo(curves[1].start);
    quarter.cubicTo(curves[1].first, curves[1].second, curves[1].end);
    quarter.closeSubpath();
    return quarter;
}

// Fills the parts of the square of side 2 * half at the image's top left that lie in region,
// outside its top left quarter, with the mirror images of that quarter.
void mirrorQuarter(QImage &image, int half, const QRegion &region)
{
    // The top rows first: the bottom ones are copies of them, whole.
    const QRegion topRight = region & QRect(half, 0, half, half);
    for (const QRect &rect : topRight)
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x)
                row[x] = row[2 * half - 1 - x];
        }
    const QRegion bottom = region & QRect(0, half, 2 * half, half);
    for (const QRect &rect : bottom)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::memcpy(image.scanLine(y) + size_t(rect.left()) * sizeof(QRgb),
                        image.constScanLine(2 * half - 1 - y) + size_t(rect.left()) * sizeof(QRgb),
                        size_t(rect.width()) * sizeof(QRgb));
}

void clear(QImage &image, const QRegion &region)
{
    const QRegion inImage = region & image.rect();
    for (const QRect &rect : inImage)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::memset(image.scanLine(y) + size_t(rect.left()) * sizeof(QRgb), 0,
                        size_t(rect.width()) * sizeof(QRgb));
}

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

} // namespace

void RingStroke::prepare(double radius, double lineWidth)
{
    if (radius == radius_ && lineWidth == lineWidth_)
        return;
    radius_ = radius;
    lineWidth_ = lineWidth;
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), radius, radius);
    quarter_ = topLeftQuarter(QPainterPathStroker(ringPen(Qt::black, lineWidth)).createStroke(circle));
}

void RingStroke::paint(QPainter &painter, QPointF centre, double radius, double lineWidth, double scale,
                       const QColor &color, double opacity)
{
    prepare(radius, lineWidth);
    QColor opaque = color;
    opaque.setAlphaF(1);
    const double reach = (radius + lineWidth) * scale;
    const QTransform toDevice = painter.deviceTransform();
    const QPointF deviceCentre = toDevice.map(centre);
    const double deviceScale = toDevice.m11() * scale;
    if (quarter_.isEmpty() || !movesAndScales(toDevice) || toDevice.m11() <= 0 || !isWhole(deviceCentre.x())
        || !isWhole(deviceCentre.y())) {
        clearElsewhere_ = false;
        paintThroughImage(painter, QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)),
                          opacity * color.alphaF(), buffer_, [&](QPainter &image) {
                              image.setRenderHint(QPainter::Antialiasing);
                              image.translate(centre);
                              image.scale(scale, scale);
                              image.setPen(ringPen(opaque, lineWidth));
                              image.setBrush(Qt::NoBrush);
                              image.drawEllipse(QPointF(0, 0), radius, radius);
                          });
        return;
    }
    const int half = int(std::ceil(reach * toDevice.m11())) + 1;
    if (buffer_.width() < 2 * half || buffer_.height() < 2 * half) {
        buffer_ =
            QImage(QSize(2 * half, 2 * half).expandedTo(buffer_.size()), QImage::Format_ARGB32_Premultiplied);
        clearElsewhere_ = false;
    }
    const QPoint corner(int(std::round(deviceCentre.x())), int(std::round(deviceCentre.y())));
    const QRect pixels(corner - QPoint(half, half), QSize(2 * half, 2 * half));
    // The stroke's antialiased edge reaches at most a pixel beyond the pen. The region is
    // symmetric about the centre, as the picture is.
    const QRegion covered = ringRegion(corner, (radius - lineWidth / 2) * deviceScale - 1,
                                       (radius + lineWidth / 2) * deviceScale + 1);
    const QRegion inBuffer = covered.translated(-pixels.topLeft());
    if (clearElsewhere_) {
        clear(buffer_, lastCovered_);
    } else {
        buffer_.fill(Qt::transparent);
        clearElsewhere_ = true;
    }
    lastCovered_ = inBuffer;
    {
        QPainter image(&buffer_);
        image.setRenderHint(QPainter::Antialiasing);
        // The quarter lies within the region (a clip to it would cost a sixth of the fill), so
        // the buffer stays clear outside it.
        image.setWorldTransform(QTransform::fromScale(deviceScale, deviceScale)
                                * QTransform::fromTranslate(half, half));
        image.setPen(Qt::NoPen);
        image.setBrush(opaque);
        image.drawPath(quarter_);
    }
    mirrorQuarter(buffer_, half, inBuffer);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity * color.alphaF());
    drawOnDevicePixels(painter, buffer_, pixels, covered);
    painter.restore();
}

void drawImageInBands(QPainter &painter, const QRectF &target, const QImage &image)
{
    const QRectF reach = painter.deviceTransform().mapRect(target);
    const QTransform fromDevice = deviceBase(painter).inverted();
    const QTransform world = painter.worldTransform();
    const int top = int(std::floor(reach.top()));
    const int bottom = int(std::ceil(reach.bottom()));
    const QRectF columns(std::floor(reach.left()), 0, std::ceil(reach.width()) + 1, bandRows);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = top; row < bottom; row += bandRows) {
        painter.save();
        painter.resetTransform();
        painter.setClipRect(fromDevice.mapRect(columns.translated(0, row)), Qt::IntersectClip);
        painter.setWorldTransform(world);
        painter.drawImage(target, image);
        painter.restore();
    }
    painter.restore();
}

} // namespace wendle
