#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>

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
// What a graphic that carries meaning (a status dot, an icon, a control's edge) needs against
// what surrounds it to be seen (WCAG 2.1, level AA).
constexpr double visibleContrast = 3.0;

// The secondary text colour: the palette's text colour faded toward its window colour only as
// far as a small text stays readable on the window, on the base colour and on the faint cards
// of the forms, on light and dark themes alike.
QColor secondaryColor(const QPalette &palette);
QColor secondaryColor(const QWidget *widget);
// The colour with its hue and saturation kept, darker on a light palette and lighter on a dark
// one, as far as a small text needs to read on the same three backgrounds; a colour that reads
// already is returned as it is. For status colours and links, which the desktop's palette and
// the system's fixed hues make too faint on one theme or the other.
QColor readableColor(const QColor &color, const QPalette &palette);
// The same for a graphic that carries meaning (a status dot, a status icon), which needs only
// the contrast of visibleContrast.
QColor visibleColor(const QColor &color, const QPalette &palette);
// The palette's link colour, made readable.
QColor linkColor(const QPalette &palette);
// A fill for white text: the colour with its hue and saturation kept, as dark as white text on
// it needs to be read (a light accent under a white title reads at about 3 : 1).
QColor fillUnderWhiteText(const QColor &color);

// Gives the widget's texts (a label's, a field's, a button's) one colour. It replaces a rule
// that setTextColor(widget, rule) set before.
void setTextColor(QWidget *widget, const QColor &color);

// Makes a colour of the palette a widget inherits (its parent's, or the application's for a
// window).
using PaletteRule = std::function<QColor(const QPalette &inherited)>;
// Gives the widget's role the colour the rule makes of the palette it inherits, now and again
// whenever that palette changes: a theme switched while a window is open reaches a colour that
// was derived from the old one.
void followPalette(QWidget *widget, QPalette::ColorRole role, PaletteRule rule);
// The same for the widget's text roles (a label's, a field's, a button's).
void setTextColor(QWidget *widget, const PaletteRule &rule);

} // namespace wendle::Colors
