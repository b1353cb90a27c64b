/*
 * Implements the shared WindowLook helpers and three small self-painted widgets. The helpers
 * create or restyle Qt widgets: fonts sized in pixels, plain-text labels, bordered and prominent
 * push buttons styled by Qt style sheets with a FocusRing rule appended, quiet scroll areas, and a
 * palette in Theme colours. makeQuietScrollArea and setQuietScrollContent work as a pair, the
 * second being used in place of a bare setWidget. CircleButton, Dot and RoundedPanel keep their
 * look in fields set at construction and draw everything in paintEvent with antialiasing.
 */
#include "WindowLook.h"

#include "status/Colors.h"
#include "status/FocusRing.h"
#include "status/Theme.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

using Colors::css;

} // namespace

namespace WindowLook {

QFont font(double pointSize, QFont::Weight weight, bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // The size is rounded and set in pixels rather than points: 10.5 becomes 11 and 12 stays 12.
    // The monospaced branch starts from the system fixed font, so only its size and weight change.
    font.setPixelSize(int(std::lround(pointSize)));
    font.setWeight(weight);
    return font;
}

QLabel *label(const QString &text, double pointSize, QFont::Weight weight, const QColor &color,
              QWidget *parent)
{
    auto *result = new QLabel(parent);
    styleLabel(result, text, pointSize, weight, color);
    return result;
}

void styleLabel(QLabel *label, const QString &text, double pointSize, QFont::Weight weight,
                const QColor &color)
{
    // Transcripts and service texts are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font(pointSize, weight));
    Colors::setTextColor(label, color);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    // The text is upper-cased before it is set, so the label's text() returns the upper-case form,
    // not what the caller passed.
    QLabel *result = label(text.toUpper(), 10, QFont::DemiBold, Theme::textTertiary(), parent);
    QFont f = result->font();
    // Spacing is added after label() has run, because styleLabel's setFont would replace a font
    // set any earlier.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    result->setFont(f);
    return result;
}

void makeBordered(QPushButton *button, ControlSize size)
{
    const bool small = size == ControlSize::small;
    button->setFont(font(small ? 11 : 12, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    // Each arg call fills the lowest placeholders left: %1 to %3 take the text, fill and edge
    // colours, then come the radius and the vertical and horizontal padding, then the hover,
    // pressed and disabled colours. A small button gets radius 5 and 2px 8px padding, a regular
    // one 6 and 4px 12px. The same paddings go to FocusRing::styleSheetRule.
    button->setStyleSheet(
        u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px;"
        " padding: %5px %6px; }"
        "QPushButton:hover { background: %7; }"
        "QPushButton:pressed { background: %8; }"
        "QPushButton:disabled { color: %9; }"_s
            .arg(css(Theme::textPrimary()), css(Theme::surfaceRaised()), css(Theme::stroke()))
            .arg(small ? 5 : 6)
            .arg(small ? 2 : 4)
            .arg(small ? 8 : 12)
            .arg(css(Theme::surfaceRaised().lighter(115)), css(Theme::surface()),
                 css(Theme::textQuaternary()))
        + FocusRing::styleSheetRule(small ? 2 : 4, small ? 8 : 12, 1));
}

void makeProminent(QPushButton *button, const QColor &tint)
{
    button->setCursor(Qt::PointingHandCursor);
    // The white title reads on the tint only once it is dark enough; hovering and pressing
    // darken it further rather than lighten it.
    const QColor fill = Colors::fillUnderWhiteText(tint);
    // QColor::darker(110) divides the brightness by 1.1 and darker(125) by 1.25, so pressing shows
    // a deeper shade than hovering. The 5 and 14 passed to the focus rule repeat the padding
    // above.
    button->setStyleSheet(
        u"QPushButton { color: white; background: %1; border: none; border-radius: 6px; padding: 5px 14px; }"
        "QPushButton:hover { background: %2; }"
        "QPushButton:pressed { background: %3; }"_s.arg(css(fill), css(fill.darker(110)),
                                                        css(fill.darker(125)))
        + FocusRing::styleSheetRule(5, 14, 0));
}

void makeQuietScrollArea(QScrollArea *scroll)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Only the vertical bar is styled, since the horizontal one is always off. Zero-height add and
    // sub lines remove the arrow buttons, and the transparent pages leave just the handle visible.
    scroll->verticalScrollBar()->setStyleSheet(
        u"QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_s.arg(
            css(Theme::textQuaternary())));
}

void setQuietScrollContent(QScrollArea *scroll, QWidget *content)
{
    scroll->setWidget(content);
    // QScrollArea::setWidget turns the content's background filling on, which would paint the
    // window's colour over whatever panel holds the area.
    content->setAutoFillBackground(false);
}

void paintBackground(QWidget *widget)
{
    QPalette palette = widget->palette();
    // Window and Base get the same background, and WindowText and Text the same primary colour, so
    // child labels and text fields that inherit this palette match. Auto-fill then makes the
    // widget paint its Window colour itself.
    palette.setColor(QPalette::Window, Theme::background());
    palette.setColor(QPalette::WindowText, Theme::textPrimary());
    palette.setColor(QPalette::Text, Theme::textPrimary());
    palette.setColor(QPalette::Base, Theme::background());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace WindowLook

CircleButton::CircleButton(Symbol symbol, double symbolSize, SymbolWeight weight, const QColor &color,
                           double diameter, QWidget *parent)
    : QAbstractButton(parent)
    , symbol_(symbol)
    , symbolSize_(symbolSize)
    , weight_(weight)
    , color_(color)
    , diameter_(diameter)
{
    // A fixed policy holds layouts to sizeHint, a square of the diameter rounded up: 31.5 gives 32
    // by 32. TabFocus lets the keyboard reach the button while a click does not take focus.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void CircleButton::setSymbolColor(const QColor &color)
{
    // An equal colour returns early and skips the repaint.
    if (color == color_)
        return;
    color_ = color;
    update();
}

QSize CircleButton::sizeHint() const
{
    const int side = int(std::ceil(diameter_));
    return {side, side};
}

void CircleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The platform dims a disabled plain button; so do we, the whole of it.
    if (!isEnabled())
        painter.setOpacity(0.5);
    else if (isDown())
        painter.setOpacity(0.7);
    // The circle is centred in the widget, so extra room from a layout leaves its diameter
    // unchanged. save and restore confine the translation to the symbol, so the focus ring is
    // drawn in widget coordinates.
    const QRectF circle((width() - diameter_) / 2, (height() - diameter_) / 2, diameter_, diameter_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawEllipse(circle);
    painter.save();
    painter.translate(circle.center() - QPointF(symbolSize_ / 2, symbolSize_ / 2));
    painter.fillPath(symbolPath(symbol_, symbolSize_, weight_), color_);
    painter.restore();
    if (hasFocus())
        FocusRing::paint(painter, circle, diameter_ / 2);
}

Dot::Dot(double diameter, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , diameter_(diameter)
    , color_(color)
{
    // The side is rounded up while the circle is drawn from the corner at the exact diameter, so a
    // diameter of 5.5 leaves a half-pixel sliver on the right and bottom.
    const int side = int(std::ceil(diameter));
    setFixedSize(side, side);
}

void Dot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(0, 0, diameter_, diameter_));
}

RoundedPanel::RoundedPanel(double radius, const QColor &fill, const QColor &border, double borderWidth,
                           QWidget *parent)
    : QWidget(parent)
    , radius_(radius)
    , fill_(fill)
    , border_(border)
    , borderWidth_(borderWidth)
{}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The edge is drawn inside the shape: inset by half its width.
    const QRectF outer = QRectF(rect());
    // A negative radius uses half the height, so a 24-pixel-tall panel gets radius 12. With a
    // 1-pixel edge, the rectangle shrinks by 0.5 on each side and the radius drops to 11.5,
    // keeping the edge on the fill's curve. A width of zero or less draws no edge.
    const double radius = radius_ < 0 ? outer.height() / 2 : radius_;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(outer, radius, radius);
    if (borderWidth_ > 0) {
        const double inset = borderWidth_ / 2;
        painter.setPen(QPen(border_, borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
}

} // namespace wendle
