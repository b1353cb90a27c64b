/*
 * Draws the bold word followed by a full stop in the accent colour, either onto this widget or
 * into an image. The widget's paint and the image share paintWordmark, and sizeHint and image both
 * size through naturalSize. Measuring and drawing use the same font() and stopInset, so the
 * measured width runs word advance, then the inset, then the stop's advance, exactly as the stop
 * is placed.
 */
#include "WendleWordmark.h"

#include "Theme.h"
#include "ViewImage.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

const QString word = u"wendle"_s;
const QString stop = u"."_s;

} // namespace

WendleWordmark::WendleWordmark(double size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , size_(size)
    , color_(color)
{
    // Fixed both ways, so layouts keep the widget at its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont WendleWordmark::font(double size, const QPaintDevice &device, bool kerned)
{
    QFont font = QApplication::font();
    // Turns size from logical pixels into points for this device: at 96 dpi, size 22 gives 22 × 72
    // / 96 = 16.5 points, a 22-pixel font.
    font.setPointSizeF(size * 72.0 / device.logicalDpiY());
    font.setWeight(QFont::Bold);
    // Only the word is tightened: at size 22 each letter moves 0.66 pixels closer.
    if (kerned)
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.03 * size);
    return font;
}

QSizeF WendleWordmark::naturalSize(const QPaintDevice &device) const
{
    const QFontMetricsF wordMetrics(font(size_, device, true), &device);
    const QFontMetricsF stopMetrics(font(size_, device, false), &device);
    // The height is the taller of the two fonts' heights.
    return {wordMetrics.horizontalAdvance(word) + stopInset + stopMetrics.horizontalAdvance(stop),
            std::max(wordMetrics.height(), stopMetrics.height())};
}

void WendleWordmark::paintWordmark(QPainter &painter) const
{
    const QPaintDevice &device = *painter.device();
    const QFont wordFont = font(size_, device, true);
    const QFont stopFont = font(size_, device, false);
    const QFontMetricsF wordMetrics(wordFont, &device);
    // Both texts are in the same font, so centring them on each other puts them on one
    // baseline.
    const double baseline = wordMetrics.ascent();

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(wordFont);
    painter.setPen(color_);
    // The word is drawn from the left edge, with its baseline at the font's ascent.
    painter.drawText(QPointF(0, baseline), word);
    painter.setFont(stopFont);
    painter.setPen(Theme::accent());
    painter.drawText(QPointF(wordMetrics.horizontalAdvance(word) + stopInset, baseline), stop);
    painter.restore();
}

QImage WendleWordmark::image(qreal devicePixelRatio) const
{
    // A screen-less image measures at 96 dpi, like an offscreen widget.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    return paintedImage(naturalSize(probe), devicePixelRatio,
                        [&](QPainter &painter) { paintWordmark(painter); });
}

QSize WendleWordmark::sizeHint() const
{
    const QSizeF natural = naturalSize(*this);
    // Rounds up so the fixed-size widget never cuts off a fractional edge: 101.3 × 26.1 becomes
    // 102 × 27.
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
}

void WendleWordmark::setColor(const QColor &color)
{
    color_ = color;
    // Schedules a repaint. The stop keeps the accent colour.
    update();
}

void WendleWordmark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintWordmark(painter);
}

} // namespace wendle
