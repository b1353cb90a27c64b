#include "PreferencesForm.h"

#include "status/Colors.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace wendle::PreferencesForm {

using Colors::secondaryColor;
using Colors::withAlpha;

QVBoxLayout *fillWithScrollingForm(QWidget *pane)
{
    auto *scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(12, 12, 12, 12);
    sections->setSpacing(12);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return sections;
}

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
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    const QColor secondary = secondaryColor(this);
    painter.fillPath(shape, withAlpha(secondary, fillAlpha_));
    painter.setPen(QPen(withAlpha(secondary, strokeAlpha_), 1));
    painter.drawPath(shape);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    Colors::setTextColor(label, secondaryColor(label));
    return label;
}

} // namespace wendle::PreferencesForm
