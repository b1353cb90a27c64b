#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <cmath>

namespace wendle::test {

// The alpha (0-255) of the pixel under a point given in the image's logical coordinates.
inline int alphaAt(const QImage &image, QPointF logical)
{
    const QPointF device = logical * image.devicePixelRatio();
    return qAlpha(image.pixel(int(std::floor(device.x())), int(std::floor(device.y()))));
}

inline QColor colourAt(const QImage &image, QPointF logical)
{
    const QPointF device = logical * image.devicePixelRatio();
    return image.pixelColor(int(std::floor(device.x())), int(std::floor(device.y())));
}

} // namespace wendle::test
