#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>

#include <functional>

namespace wendle {

// Painting an animation frame without Qt's thread pool. Qt 6.4's raster engine hands every
// fill of more than about 96 spans (runs of pixels of one coverage) to its global thread pool
// and waits for it, however little work that is: a translucent 1.5-point ring of 140 points
// cost 26 thread wake-ups a frame, a conical gradient or a turned image as many, and the
// welcome step's rings took a fifth of a core. What stays on the painting thread: opaque solid
// fills, images drawn without a transform (an opacity is fine), and scaled or turned images
// drawn a few rows at a time. Measured on Qt 6.4.2.

// Paints paint (in the painter's coordinates) into a transparent image over area, aligned to
// the device's pixels (a widget's painting redirected into an image included), and draws that
// image with the opacity. A shape painted opaque is
// rasterized on this thread and the image is blended without a transform; for a shape that
// covers no pixel twice this is the picture of painting it at that opacity. buffer is kept by
// the caller so that frames reuse one allocation.
void paintThroughImage(QPainter &painter, const QRectF &area, double opacity, QImage &buffer,
                       const std::function<void(QPainter &)> &paint);

// Draws the top left pixels.size() of image onto the device's pixels, one to one, with the
// painter's opacity: Qt blends it without a transform. Under a clip of many rectangles (a frame
// that repaints only a ring) Qt blends an image span by span, and the whole of it would go to
// its thread pool: it is drawn there a rectangle of the clip, and a few rows, at a time. A
// covered region (device pixels) says where the image is not transparent: only that is drawn.
void drawOnDevicePixels(QPainter &painter, const QImage &image, const QRect &pixels,
                        const QRegion &covered = QRegion());

// The points at a distance from centre between inner and outer, widened to whole pixels, as
// bands of a few rows: what a ring may cover, without its hole and the corners of its square.
QRegion ringRegion(QPointF centre, double inner, double outer);

// Draws image smoothly into target (in the painter's coordinates, under any transform), in
// bands of 64 device rows: one row of a scaled or turned image is one span, so no band goes to
// the thread pool. The image's edges are not antialiased: the images drawn so fade out before
// them.
void drawImageInBands(QPainter &painter, const QRectF &target, const QImage &image);

// A circle stroked with an opaque solid pen of flat caps, as the pulse rings draw theirs, drawn
// through an image at an opacity as paintThroughImage does. Rasterizing the stroke is most of a
// ring's frame (70 µs of a 140-point ring, 150 µs at twice the pixels): where the centre falls
// on a corner of the device's pixels, only the top left quarter of the outline is rasterized
// and mirrored into the other three, at a quarter of the cost. Qt's rasterizer is itself
// symmetric to within 3 of 255 per channel, so the picture is that of the whole stroke.
class RingStroke {
public:
    // The circle of radius around centre, then scaled about centre by scale, in the painter's
    // coordinates.
    void paint(QPainter &painter, QPointF centre, double radius, double lineWidth, double scale,
               const QColor &color, double opacity);

private:
    void prepare(double radius, double lineWidth);
    double radius_ = -1;
    double lineWidth_ = -1;
    // Empty where the stroker's outline is not two circles meeting the axes at their curves'
    // ends: the whole stroke is drawn then.
    QPainterPath quarter_;
    QImage buffer_;
    // Where the last quarter-mirrored frame lay in buffer_, which is clear everywhere else: a
    // frame clears, fills and mirrors only the band its ring covers, not the whole square (four
    // times the pixels at 2x). False once buffer_ holds anything else.
    QRegion lastCovered_;
    bool clearElsewhere_ = false;
};

} // namespace wendle
