#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

class QPaintDevice;

namespace wendle {

// The product name: "wendle" in bold, letters drawn 0.03 × size closer than the font's own
// spacing, then a full stop in the accent colour 2 points to its right. Only the word takes
// the given colour.
class WendleWordmark : public QWidget {
    Q_OBJECT
public:
    WendleWordmark(double size, const QColor &color, QWidget *parent = nullptr);

    // The bold system font at size points for a device, points being its logical pixels.
    static QFont font(double size, const QPaintDevice &device, bool kerned);
    static constexpr double stopInset = 2;

    void paintWordmark(QPainter &painter) const;
    QImage image(qreal devicePixelRatio = 2) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF naturalSize(const QPaintDevice &device) const;
    double size_;
    QColor color_;
};

} // namespace wendle
