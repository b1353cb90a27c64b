#include "Colors.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace wendle::Colors {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString css(const QColor &color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QColor mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

namespace {

double luminance(const QColor &color)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor secondaryColor(const QPalette &palette)
{
    // The disabled text colour that themes offer reads at about 1.6 : 1 on a light window: far
    // too faint for the captions.
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    // Cards are filled with the secondary colour at 7 % at most; 10 % of the text colour is
    // darker (on light themes) or lighter (on dark ones) than any of them.
    const QColor backgrounds[] = {window, palette.color(QPalette::Active, QPalette::Base),
                                  mix(window, text, 0.10)};
    for (double fade = 0.5; fade > 0; fade -= 0.02) {
        const QColor candidate = mix(text, window, fade);
        if (std::all_of(std::begin(backgrounds), std::end(backgrounds), [&](const QColor &back) {
                return contrastRatio(candidate, back) >= readableContrast;
            }))
            return candidate;
    }
    return text;
}

QColor secondaryColor(const QWidget *widget)
{
    return secondaryColor(widget->palette());
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace wendle::Colors
