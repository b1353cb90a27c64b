#pragma once

#include <QColor>
#include <QWidget>

namespace wendle {

// A rounded card behind its children: a fill and a 1-point outline.
class CardView : public QWidget {
    Q_OBJECT
public:
    CardView(QColor fill, QColor outline, double radius, QWidget *parent = nullptr);

    const QColor &outline() const { return outline_; }
    void setOutline(const QColor &outline);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
    QColor outline_;
    double radius_;
};

} // namespace wendle
