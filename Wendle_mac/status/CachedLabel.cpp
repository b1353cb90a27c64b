#include "CachedLabel.h"

#include "FramePainting.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace wendle {

void CachedLabel::paintEvent(QPaintEvent *event)
{
    if (making_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The device's ratio, not the widget's: a picture of the window may be taken at another.
    const QTransform toDevice = painter.deviceTransform();
    const bool scaledAlike = toDevice.type() <= QTransform::TxScale && toDevice.m11() == toDevice.m22();
    const Made wanted{text(), size(), alignment(), toDevice.m11()};
    if (scaledAlike && !picture_.isNull() && made_ == wanted) {
        drawOnDevicePixels(painter, picture_, toDevice.mapRect(QRectF(rect())).toAlignedRect());
        return;
    }
    painter.end();
    QLabel::paintEvent(event);
    // Qt paints nothing into another device from within a paint event: the picture is made once
    // this painting is done.
    if (scaledAlike && !makingQueued_) {
        makingQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this, wanted] { makePicture(wanted); }, Qt::QueuedConnection);
    }
}

void CachedLabel::makePicture(const Made &wanted)
{
    makingQueued_ = false;
    if (wanted.text != text() || wanted.size != size() || wanted.alignment != alignment())
        return;
    picture_ = QImage(int(std::ceil(width() * wanted.ratio)), int(std::ceil(height() * wanted.ratio)),
                      QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(wanted.ratio);
    picture_.fill(Qt::transparent);
    making_ = true;
    render(&picture_, QPoint(), QRegion(), RenderFlags());
    making_ = false;
    made_ = wanted;
}

void CachedLabel::changeEvent(QEvent *event)
{
    picture_ = QImage();
    QLabel::changeEvent(event);
}

} // namespace wendle
