#pragma once

#include <QImage>
#include <QLabel>

namespace wendle {

// A label that keeps its picture and paints from it: one under an animation (the home window's
// status under the recording dot's glow) is repainted at every frame, and a QLabel lays its
// text out again each time, a tenth of the frame's cost. The picture is made again when the
// text, size, alignment or pixel ratio differs from the one it was made for, or on a change of
// font, palette, style or state.
class CachedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Made {
        QString text;
        QSize size;
        Qt::Alignment alignment;
        qreal ratio = 0;
        bool operator==(const Made &) const = default;
    };
    void makePicture(const Made &wanted);
    QImage picture_;
    Made made_;
    bool making_ = false;
    bool makingQueued_ = false;
};

} // namespace wendle
