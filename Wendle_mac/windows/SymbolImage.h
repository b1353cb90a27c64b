#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QWidget>

namespace wendle {

// The small pictograms of the windows, drawn by us as paths so that they look the same on
// every desktop, whatever icon theme it has (or none).
enum class Symbol {
    micFill,
    checkmark,
    exclamationmarkCircleFill,
    clockArrowCirclepath,
    docOnDoc,
    chevronLeft,
    trash,
    lock,
};

enum class SymbolWeight {
    regular,
    medium,
    semibold,
    bold
};

// The symbol's outline, to be filled, for a font of pointSize points: it lies in a
// pointSize × pointSize box at the origin, as a glyph of that size would.
QPainterPath symbolPath(Symbol symbol, double pointSize, SymbolWeight weight);

// The symbol in one colour, for a button's icon, sharp at 1x and 2x.
QIcon symbolIcon(Symbol symbol, double pointSize, SymbolWeight weight, const QColor &color);

// A symbol on its own, centred in its widget.
class PictogramView : public QWidget {
    Q_OBJECT
public:
    PictogramView(Symbol symbol, double pointSize, SymbolWeight weight, const QColor &color,
                  QWidget *parent = nullptr);

    Symbol symbol() const { return symbol_; }
    QColor color() const { return color_; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol symbol_;
    double pointSize_;
    SymbolWeight weight_;
    QColor color_;
};

} // namespace wendle
