#include "FramePainting.h"

#include <QPaintDevice>

#include <cmath>
#include <cstring>

namespace wendle {

namespace {

// One row of an image drawn scaled is one span; 64 stay under the engine's threshold.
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
    const QTransform base = deviceBase(painter);
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(base.inverted().mapRect(QRectF(pixels)), image,
                      QRectF(QPointF(0, 0), QSizeF(pixels.size())));
    painter.restore();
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
