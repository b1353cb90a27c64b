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
