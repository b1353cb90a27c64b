/*
 * Builds the fonts and plain-text labels the onboarding views share. Each font starts from the
 * system's fixed font or the application font and is then resized, capitalised or tracked.
 */
#include "OnboardingStyle.h"

#include "status/Colors.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

namespace wendle::OnboardingStyle {

QFont systemFont(double size, QFont::Weight weight, bool monospaced)
{
    QFont result = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // Sizes are rounded to whole pixels, so 10.5 becomes 11 and 10.4 becomes 10.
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

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *result = new QLabel(parent);
    // With the plain format, a text such as "<b>" shows exactly as typed.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font);
    Colors::setTextColor(result, color);
    return result;
}

} // namespace wendle::OnboardingStyle
