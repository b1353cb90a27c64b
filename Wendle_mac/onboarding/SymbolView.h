#pragma once

#include <QColor>
#include <QWidget>

namespace wendle {

// The small line symbols of the onboarding, drawn as vectors in a square of the given size
// (the font size they stand beside). Bold symbols draw heavier lines.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    enum class Symbol {
        checkmark,
        micFill,
        exclamationTriangleFill,
        arrowDownCircle,
        checkmarkCircleFill,
        lockShield,
        clockArrowCirclepath,
    };

    SymbolView(Symbol symbol, double size, const QColor &color, bool bold = false, QWidget *parent = nullptr);

    Symbol symbol() const { return symbol_; }
    void setSymbol(Symbol symbol, const QColor &color);
    const QColor &color() const { return color_; }

    // Paints the symbol filling rect.
    static void paint(QPainter &painter, const QRectF &rect, Symbol symbol, const QColor &color, bool bold);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol symbol_;
    double size_;
    QColor color_;
    bool bold_;
};

} // namespace wendle
