#include "FramePainting.h"

#include <QPaintDevice>
#include <QPaintEngine>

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

void drawOnDevicePixels(QPainter &painter, const QImage &image, const QRect &pixels)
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
    if (clip.rectCount() <= 1 || painter.hasClipping()) {
        draw(pixels);
    } else {
        // Qt blends under such a clip span by span, one span a row: a few rows at a time stay
        // under its thread pool's threshold.
        for (const QRect &part : clip &pixels)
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
    const int top = int(std::floor(centre.y() - outer));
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
