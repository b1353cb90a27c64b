#include "ShapeBlur.h"

#include "FramePainting.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace wendle {

namespace {

// One running-sum box blur pass along rows (horizontal) or columns of an alpha mask.
void boxBlurPass(QImage &mask, int radius, bool horizontal)
{
    uchar *bits = mask.bits();
    const qsizetype stride = mask.bytesPerLine();
    const int lines = horizontal ? mask.height() : mask.width();
    const int length = horizontal ? mask.width() : mask.height();
    const qsizetype lineStep = horizontal ? stride : 1;
    const qsizetype step = horizontal ? 1 : stride;
    const int window = 2 * radius + 1;
    std::vector<int> source(size_t(length), 0);
    for (int line = 0; line < lines; ++line) {
        uchar *first = bits + line * lineStep;
        for (int i = 0; i < length; ++i)
            source[size_t(i)] = first[i * step];
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += source[size_t(i)];
        for (int i = 0; i < length; ++i) {
            first[i * step] = uchar(sum / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum -= leaving >= 0 ? source[size_t(leaving)] : 0;
            sum += entering < length ? source[size_t(entering)] : 0;
        }
    }
}

// Three box passes each way approach a Gaussian of deviation sigma closely enough for a glow.
void gaussianBlur(QImage &mask, double sigma)
{
    const int radius = std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    if (radius == 0)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(mask, radius, true);
        boxBlurPass(mask, radius, false);
    }
}

qreal blurRatio(qreal deviceRatio, double blurRadius)
{
    return std::min(deviceRatio, 4 / std::max(blurRadius / 2, 1e-6));
}

QSize blurPixels(const QRectF &area, qreal ratio)
{
    return QSize(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
}

} // namespace

// A blur has no detail finer than its deviation, so the shape is blurred at a resolution where
// that is at most 4 pixels and drawn scaled up: for the 81-point dot this cuts a frame from
// about 10 ms to well under one.
void paintBlurredShape(QPainter &painter, const QPainterPath &shape, const QColor &color, double blurRadius,
                       double opacity)
{
    const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal dpr = blurRatio(deviceRatio, blurRadius);
    const QRectF area = shape.boundingRect().adjusted(-blurRadius, -blurRadius, blurRadius, blurRadius);
    const QSize pixels = blurPixels(area, dpr);
    if (pixels.isEmpty())
        return;

    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.scale(dpr, dpr);
        maskPainter.translate(-area.topLeft());
        maskPainter.fillPath(shape, Qt::black);
    }
    gaussianBlur(mask, blurRadius / 2 * dpr);

    QImage glow(pixels, QImage::Format_ARGB32_Premultiplied);
    glow.fill(color);
    {
        QPainter glowPainter(&glow);
        glowPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        glowPainter.drawImage(0, 0, mask);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    drawImageInBands(painter, QRectF(area.topLeft(), QSizeF(pixels) / dpr), glow);
    painter.restore();
}

} // namespace wendle
