#pragma once

#include "SymbolImage.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

namespace wendle {

// The building blocks the home window and the recents page share: fonts in points (a point
// is a logical pixel), plain-text labels, the round icon buttons, dots and rounded panels, all
// drawn with the Theme palette.
namespace WindowLook {

QFont font(double pointSize, QFont::Weight weight, bool monospaced = false);

// A label that shows its text as plain text, whatever it holds.
QLabel *label(const QString &text, double pointSize, QFont::Weight weight, const QColor &color,
              QWidget *parent = nullptr);
// Gives a label of another kind that look.
void styleLabel(QLabel *label, const QString &text, double pointSize, QFont::Weight weight,
                const QColor &color);
// A small heading: upper case, 0.5 points of extra letter spacing.
QLabel *caption(const QString &text, QWidget *parent = nullptr);

enum class ControlSize {
    small,
    regular
};
// The bordered button: a quiet raised fill with a hairline edge.
void makeBordered(QPushButton *button, ControlSize size);
// The prominent button: filled with a tint, as dark as its white text needs to read.
void makeProminent(QPushButton *button, const QColor &tint);

// A frameless scroll area that lets what is behind it show, with a thin, quiet scroll bar.
void makeQuietScrollArea(QScrollArea *scroll);
// Puts content in such an area, still letting what is behind the area show through it.
void setQuietScrollContent(QScrollArea *scroll, QWidget *content);

// Gives every edge of the widget the window's background colour and the primary text colour.
void paintBackground(QWidget *widget);

} // namespace WindowLook

// A symbol centred in a filled circle; plain style, no frame of its own. Disabled, it does not
// react and is dimmed; with the keyboard focus it wears the focus ring.
class CircleButton : public QAbstractButton {
    Q_OBJECT
public:
    CircleButton(Symbol symbol, double symbolSize, SymbolWeight weight, const QColor &color,
                 double diameter = 32, QWidget *parent = nullptr);

    QColor symbolColor() const { return color_; }
    void setSymbolColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol symbol_;
    double symbolSize_;
    SymbolWeight weight_;
    QColor color_;
    double diameter_;
};

// A filled circle of a fixed size: the dots between the parts of a meta line.
class Dot : public QWidget {
    Q_OBJECT
public:
    Dot(double diameter, const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double diameter_;
    QColor color_;
};

// A rounded rectangle with a fill and a hairline edge inside it; a radius of -1 makes a
// capsule.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(double radius, const QColor &fill, const QColor &border, double borderWidth,
                 QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double radius_;
    QColor fill_;
    QColor border_;
    double borderWidth_;
};

} // namespace wendle
