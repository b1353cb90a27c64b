#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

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
// The secondary text colour: the palette's text colour faded toward its window colour only as
// far as a small text stays readable (4.5 : 1) on the window, on the base colour and on the
// faint cards of the forms, on light and dark themes alike.
QColor secondaryColor(const QWidget *widget);
// The contrast ratio of two opaque colours (WCAG 2): from 1 (alike) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);
QColor withAlpha(QColor color, double alpha);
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
// Sets the text colour of a label.
void setTextColor(QWidget *label, const QColor &color);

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
