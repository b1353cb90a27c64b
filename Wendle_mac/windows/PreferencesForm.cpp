#include "PreferencesForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace wendle::PreferencesForm {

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

namespace {

double luminance(const QColor &color)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// share of b in a mix of a and b.
QColor mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor secondaryColor(const QWidget *widget)
{
    // The disabled text colour that themes offer reads at about 1.6 : 1 on a light window: far
    // too faint for the captions.
    const QPalette &palette = widget->palette();
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    // Cards are filled with the secondary colour at 7 % at most; 10 % of the text colour is
    // darker (on light themes) or lighter (on dark ones) than any of them.
    const QColor backgrounds[] = {window, palette.color(QPalette::Active, QPalette::Base),
                                  mix(window, text, 0.10)};
    constexpr double readable = 4.5;
    for (double fade = 0.5; fade > 0; fade -= 0.02) {
        const QColor candidate = mix(text, window, fade);
        if (std::all_of(std::begin(backgrounds), std::end(backgrounds),
                        [&](const QColor &back) { return contrastRatio(candidate, back) >= readable; }))
            return candidate;
    }
    return text;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor accentColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::Highlight);
}

void setTextColor(QWidget *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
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
    setTextColor(label, secondaryColor(label));
    return label;
}

} // namespace wendle::PreferencesForm
