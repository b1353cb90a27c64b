#pragma once

#include <QColor>
#include <QString>

class QPalette;
class QWidget;

// The colour helpers every view shares: the pill and the status surfaces, the onboarding, and
// the home and preferences windows.
namespace wendle::Colors {

// The colour with its alpha replaced.
QColor withAlpha(QColor color, double alpha);
// The colour with its alpha multiplied by opacity.
QColor withOpacity(QColor color, double opacity);
// The colour as a style sheet writes it, alpha included.
QString css(const QColor &color);
// An opaque mix of two colours: share is b's part, from 0 (all a) to 1 (all b).
QColor mix(const QColor &a, const QColor &b, double share);

// The contrast ratio of two opaque colours (WCAG 2): from 1 (alike) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);
// What a small text needs against its background to be read (WCAG 2, level AA).
constexpr double readableContrast = 4.5;

// The secondary text colour: the palette's text colour faded toward its window colour only as
// far as a small text stays readable on the window, on the base colour and on the faint cards
// of the forms, on light and dark themes alike.
QColor secondaryColor(const QPalette &palette);
QColor secondaryColor(const QWidget *widget);

// Gives the widget's texts (a label's, a field's, a button's) one colour.
void setTextColor(QWidget *widget, const QColor &color);

} // namespace wendle::Colors
