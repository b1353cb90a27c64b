/*
 * Paints a rounded card: a fill with a one-pixel outline of the given radius. setOutline repaints
 * only on a real change.
 */
#include "CardView.h"

#include <QPainter>

namespace wendle {

CardView::CardView(QColor fill, QColor outline, double radius, QWidget *parent)
    : QWidget(parent)
    , fill_(std::move(fill))
    , outline_(std::move(outline))
    , radius_(radius)
{}

void CardView::setOutline(const QColor &outline)
{
    // An unchanged colour skips the repaint, so callers may set it on every refresh.
    if (outline == outline_)
        return;
    outline_ = outline;
    update();
}

void CardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(fill_);
    // Half a pixel in, so the outline falls on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

} // namespace wendle
