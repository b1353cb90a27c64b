#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

namespace wendle {

// The brand glyph: a dot with two sound arcs to its right, drawn on a 24-unit grid scaled to
// size × size. stroke is the inner arc's width in grid units; the outer arc is 0.3 thinner
// (never under 0.5) and at 55 % opacity.
class WendleGlyph : public QWidget {
    Q_OBJECT
public:
    WendleGlyph(double size, const QColor &color, double stroke, QWidget *parent = nullptr);

    static constexpr double grid = 24;
    static QPainterPath innerArc(double unit);
    static QPainterPath outerArc(double unit);
    static double outerStroke(double stroke);

    void paintGlyph(QPainter &painter) const;
    QImage image(qreal devicePixelRatio = 2) const;

    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double size_;
    QColor color_;
    double stroke_;
};

} // namespace wendle
