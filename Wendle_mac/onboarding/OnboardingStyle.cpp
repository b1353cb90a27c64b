#include "OnboardingStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

namespace wendle::OnboardingStyle {

QFont systemFont(double size, QFont::Weight weight, bool monospaced)
{
    QFont result = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    result.setPixelSize(qRound(size));
    result.setWeight(weight);
    return result;
}

QFont capitals(QFont font, double letterSpacing)
{
    font.setCapitalization(QFont::AllUppercase);
    return tracked(std::move(font), letterSpacing);
}

QFont tracked(QFont font, double letterSpacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font);
    setTextColor(result, color);
    return result;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace wendle::OnboardingStyle
