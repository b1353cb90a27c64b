/*
 * Builds the pieces of the preferences' grouped forms: a scrolling pane, titled groups, small
 * captions, links and a rounded card. A pane is filled once with fillWithScrollingForm, whose
 * returned layout then takes one section per group, and each section hands back the layout its
 * rows go into. The text colours are returned as palette rules, functions of a QPalette, so
 * Colors::setTextColor can work them out again from whatever palette a label inherits. The private
 * link label writes its colour into its own rich text and writes it again on every palette change.
 */
#include "PreferencesForm.h"

#include "status/Colors.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle::PreferencesForm {

using Colors::secondaryColor;
using Colors::withAlpha;

QVBoxLayout *fillWithScrollingForm(QWidget *pane)
{
    // The scroll area is a child of pane; setWidgetResizable makes the content follow the area's
    // width, and with the horizontal bar off, wide rows must wrap or shrink instead of scrolling
    // sideways.
    auto *scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *sections = new QVBoxLayout(content);
    // The 12-point margins sit inside the scrolled content, so they scroll with the sections
    // instead of framing the viewport.
    sections->setContentsMargins(12, 12, 12, 12);
    sections->setSpacing(12);
    scroll->setWidget(content);
    // A zero-margin outer layout lets the scroll area fill the whole pane.
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return sections;
}

// rows is an out-parameter set to the group's own layout; the group has no parent until form adds
// it, which reparents it to form's widget.
QGroupBox *section(QVBoxLayout *form, const QString &title, QVBoxLayout *&rows)
{
    auto *group = new QGroupBox(title);
    rows = new QVBoxLayout(group);
    rows->setSpacing(8);
    form->addWidget(group);
    return group;
}

QColor accentColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::Highlight);
}

Colors::PaletteRule secondaryText()
{
    // The rule captures nothing, so each call works from whichever palette it is handed.
    return [](const QPalette &palette) { return secondaryColor(palette); };
}

Colors::PaletteRule statusText(const QColor &system)
{
    // system is captured by value, so the rule keeps its own copy after the caller's colour is
    // gone.
    return [system](const QPalette &palette) { return Colors::readableColor(system, palette); };
}

Colors::PaletteRule accentText()
{
    return [](const QPalette &palette) {
        // The Active group's highlight is used whatever group the passed palette is in.
        return Colors::readableColor(palette.color(QPalette::Active, QPalette::Highlight), palette);
    };
}

Card::Card(double fillAlpha, double strokeAlpha, double radius, QWidget *parent)
    : QWidget(parent)
    , fillAlpha_(fillAlpha)
    , strokeAlpha_(strokeAlpha)
    , radius_(radius)
{}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so the 1-pixel outline, centred on the path, falls wholly inside the
    // widget; a 100×40 card is outlined from 0.5,0.5 to 99.5,39.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    // Read on each paint, so the card follows the palette at its next repaint; fill and outline
    // share one colour and differ only in alpha.
    const QColor secondary = secondaryColor(this);
    painter.fillPath(shape, withAlpha(secondary, fillAlpha_));
    painter.setPen(QPen(withAlpha(secondary, strokeAlpha_), 1));
    painter.drawPath(shape);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so angle brackets or ampersands in text are shown as they are and never read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    // 85% of the inherited size: a 13-point font becomes 11.05 points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    Colors::setTextColor(label, secondaryText());
    return label;
}

namespace {

// Qt gives a rich text's links the application palette's link colour when it reads the text,
// whatever the label's palette says; so the colour is written into the text, and written again
// when the palette changes.
class Link : public QLabel {
public:
    Link(const QString &text, std::function<void()> onActivate, QWidget *parent)
        : QLabel(parent)
        , text_(text)
    {
        setTextFormat(Qt::RichText);
        setAccessibleName(text);
        setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // The href is ignored: activating the link runs onActivate, and an empty function does
        // nothing.
        connect(this, &QLabel::linkActivated, this, [onActivate = std::move(onActivate)] {
            if (onActivate)
                onActivate();
        });
        // Called here so the label has its text before it is first shown.
        redraw();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // The base class runs first, so the new palette is in place when redraw reads it.
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            redraw();
    }

private:
    void redraw()
    {
        // The colour goes in the anchor's inline style; the text is HTML-escaped so an ampersand
        // or angle bracket in it shows literally.
        setText(u"<a href=\"open\" style=\"color: %1\">%2</a>"_s.arg(Colors::linkColor(palette()).name(),
                                                                     text_.toHtmlEscaped()));
    }

    // The unescaped text, kept so each redraw builds the markup again from it.
    QString text_;
};

} // namespace

QLabel *link(const QString &text, std::function<void()> onActivate, QWidget *parent)
{
    // Returned as a QLabel; the Link type stays private to this file.
    return new Link(text, std::move(onActivate), parent);
}

} // namespace wendle::PreferencesForm
