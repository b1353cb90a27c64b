#include "VisualEffectView.h"

#include "core/CompositorBlur.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>

namespace wendle {

VisualEffectView::VisualEffectView(Material material, BlendingMode blendingMode, State state, QWidget *parent)
    : QWidget(parent)
    , material_(material)
    , blendingMode_(blendingMode)
    , state_(state)
{}

void VisualEffectView::apply(Material material, BlendingMode blendingMode, State state)
{
    material_ = material;
    blendingMode_ = blendingMode;
    state_ = state;
    updateBlur();
    update();
}

void VisualEffectView::setCornerRadius(double radius)
{
    cornerRadius_ = std::max(0.0, radius);
    updateBlur();
    update();
}

bool VisualEffectView::showsActiveAppearance() const
{
    switch (state_) {
    case State::active:
        return true;
    case State::inactive:
        return false;
    case State::followsWindowActiveState:
        break;
    }
    return isActiveWindow();
}

QColor VisualEffectView::fill(Material material, bool active, bool blurred)
{
    // Heads-up and menu-like materials are the darkest; the others sit nearer the window
    // surfaces. An inactive material loses its translucency, as a window in the background
    // does. Without a blur behind it, the fill is denser so that what shows through stays
    // quiet under the text.
    const bool heavy = material == Material::hudWindow || material == Material::menu
        || material == Material::popover || material == Material::toolTip
        || material == Material::fullScreenUI;
    QColor color = heavy ? QColor(22, 22, 26) : QColor(34, 36, 42);
    if (!active)
        color = color.lighter(130);
    color.setAlphaF(!active ? 0.96f : blurred ? 0.6f : 0.86f);
    return color;
}

QPainterPath VisualEffectView::shape() const
{
    QPainterPath path;
    const QRectF area = rect();
    const double radius = std::min(cornerRadius_, std::min(area.width(), area.height()) / 2);
    path.addRoundedRect(area, radius, radius);
    return path;
}

void VisualEffectView::paintBackdrop(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(), fill(material_, showsActiveAppearance(), blurApplied_));
    painter.restore();
}

void VisualEffectView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBackdrop(painter);
}

void VisualEffectView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        update();
}

void VisualEffectView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateBlur();
}

void VisualEffectView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateBlur();
}

void VisualEffectView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateBlur();
}

void VisualEffectView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateBlur();
}

// Only a material that blends with what lies behind the window asks for a blur, and only the
// region under its own shape, so the rest of a translucent window stays clear.
void VisualEffectView::updateBlur()
{
    QWindow *handle = window()->windowHandle();
    const bool wanted = isVisible() && blendingMode_ == BlendingMode::behindWindow && handle;
    bool applied = false;
    CompositorBlur &blur = CompositorBlur::shared();
    if (wanted && blur.available()) {
        const QPoint offset = mapTo(window(), QPoint(0, 0));
        const QRegion region = QRegion(shape().toFillPolygon().toPolygon()).translated(offset);
        applied = blur.setRegion(handle, region);
    } else if (blurApplied_ && handle) {
        blur.clear(handle);
    }
    if (applied != blurApplied_) {
        blurApplied_ = applied;
        update();
    }
}

} // namespace wendle
