/*
 * Draws the onboarding footer's two buttons by hand: a filled primary button whose title, enabled
 * state and click action are set together by configure, and an outlined Back button. Both measure
 * their title, add padding on each side, use the fixed height and keep that size, since their size
 * policy is fixed and minimumSizeHint equals sizeHint. A click on the primary button runs a copy
 * of the stored action, so the call keeps working even if the action replaces action_ or the
 * button's window.
 */
#include "PrimaryButton.h"

#include "OnboardingStyle.h"
#include "status/Colors.h"
#include "status/FocusRing.h"

#include "status/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wendle {

namespace {

// The title's advance is rounded up before the padding is added; e.g. a 61.3-pixel title with
// padding 18 gives 62 + 36 = 98 pixels wide, always PrimaryButton::height (34) high.
QSize buttonSize(const QFont &font, const QString &title, int padding)
{
    const QFontMetricsF metrics(font);
    return {int(std::ceil(metrics.horizontalAdvance(title))) + 2 * padding, PrimaryButton::height};
}

} // namespace

PrimaryButton::PrimaryButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFont(OnboardingStyle::systemFont(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Qt emits clicked only while the button is enabled, so a disabled button runs nothing; an
    // empty action is skipped by the test below.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The action may replace this button's window; run a copy.
        if (auto action = action_)
            action();
    });
}

void PrimaryButton::configure(const QString &title, bool enabled, std::function<void()> action)
{
    action_ = std::move(action);
    setEnabled(enabled);
    // Only a new title changes the size, so only then is the layout told to ask for sizeHint
    // again; the repaint below runs every time to show the enabled state.
    if (title != text()) {
        setText(title);
        setAccessibleName(title);
        updateGeometry();
    }
    update();
}

QSize PrimaryButton::sizeHint() const
{
    return buttonSize(font(), text(), padding);
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // Enabled draws the accent as adjusted for white text; disabled draws the primary text colour
    // at 8 % opacity.
    QColor fill =
        on ? Colors::fillUnderWhiteText(Theme::accent()) : Colors::withOpacity(Theme::textPrimary(), 0.08);
    // While held down the fill is darkened by a factor of 1.15.
    if (on && isDown())
        fill = fill.darker(115);
    painter.fillPath(shape, fill);
    painter.setPen(on ? QColor(Qt::white) : Theme::textQuaternary());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // No focus ring is drawn on a disabled button.
    if (hasFocus() && on)
        FocusRing::paint(painter, QRectF(rect()), cornerRadius);
}

BackButton::BackButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setText(QStringLiteral("Back"));
    setAccessibleName(text());
    setFont(OnboardingStyle::systemFont(13, QFont::Normal));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BackButton::sizeHint() const
{
    // The Back button uses 14 pixels of padding rather than PrimaryButton::padding (18).
    return buttonSize(font(), text(), 14);
}

void BackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel outline on whole pixels inside the widget instead
    // of half clipped at its edge.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The brush is set only while pressed; otherwise the painter's default empty brush leaves just
    // the outline.
    if (isDown())
        painter.setBrush(Colors::withOpacity(Theme::textPrimary(), 0.06));
    painter.setPen(QPen(Theme::stroke(), 1));
    painter.drawRoundedRect(outline, PrimaryButton::cornerRadius, PrimaryButton::cornerRadius);
    painter.setPen(Theme::textSecondary());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus())
        FocusRing::paint(painter, QRectF(rect()), PrimaryButton::cornerRadius);
}

} // namespace wendle
