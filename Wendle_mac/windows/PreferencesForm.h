#pragma once

#include "status/Colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// Building blocks of the preferences' grouped forms, drawn with the desktop's own style.
namespace wendle::PreferencesForm {

// Fills pane with a scrolling form; its sections stack in the returned layout.
QVBoxLayout *fillWithScrollingForm(QWidget *pane);
// A titled group; its rows stack in the returned layout.
QGroupBox *section(QVBoxLayout *form, const QString &title, QVBoxLayout *&rows);
// A small text in the secondary colour, wrapping, plain text only.
QLabel *caption(const QString &text, QWidget *parent = nullptr);
// A link that says text, reachable by keyboard and pointer, in the palette's link colour made
// readable; activating it calls onActivate.
QLabel *link(const QString &text, std::function<void()> onActivate, QWidget *parent = nullptr);
// The status colours of the preferences; the accent is the palette's highlight.
inline QColor systemGreen()
{
    return QColor(52, 199, 89);
}
inline QColor systemRed()
{
    return QColor(255, 59, 48);
}
inline QColor systemOrange()
{
    return QColor(255, 149, 0);
}
QColor accentColor(const QWidget *widget);
// The colours of the preferences' texts, made of the palette each text inherits, so they follow
// a theme switched while the window is open: the secondary grey, and a status colour (one of the
// system's, or the accent for highlight) kept in hue and made readable.
Colors::PaletteRule secondaryText();
Colors::PaletteRule statusText(const QColor &system);
Colors::PaletteRule accentText();

// A rounded card behind a group of rows: the secondary colour as a faint fill and outline.
class Card : public QWidget {
public:
    Card(double fillAlpha, double strokeAlpha, double radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double fillAlpha_;
    double strokeAlpha_;
    double radius_;
};

} // namespace wendle::PreferencesForm
