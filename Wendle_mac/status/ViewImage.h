#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <cmath>

namespace wendle {

// Paints into a transparent image of the given logical size at a device pixel ratio, the way
// the gallery and the tests look at a view at one chosen instant.
template <typename Paint>
QImage paintedImage(QSizeF logicalSize, qreal devicePixelRatio, Paint &&paint)
{
    QImage image(int(std::ceil(logicalSize.width() * devicePixelRatio)),
                 int(std::ceil(logicalSize.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    return image;
}

} // namespace wendle
