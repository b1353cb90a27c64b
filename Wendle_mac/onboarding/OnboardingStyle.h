#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The type and colour helpers the onboarding's views share. Sizes are logical pixels, which
// stand for points.
namespace wendle::OnboardingStyle {

// The system font at size, with weight; monospaced for keys.
QFont systemFont(double size, QFont::Weight weight, bool monospaced = false);
// Shown in capitals while the text stays as written (assistive tools read it unchanged).
QFont capitals(QFont font, double letterSpacing);
QFont tracked(QFont font, double letterSpacing);

// A plain-text label (outside text is never read as markup) in that font and colour.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

} // namespace wendle::OnboardingStyle
