#pragma once

#include "TimelineView.h"

#include <QColor>

#include <optional>

namespace wendle {

// The transcribing indicator: a ring swept from transparent to full colour that turns
// clockwise once every 1.4 s, its opaque head leading. It fills a size × size box.
class OrbSpinner : public TimelineView {
    Q_OBJECT
public:
    OrbSpinner(const QColor &color, double size, std::optional<double> lineWidth = std::nullopt,
               QWidget *parent = nullptr);

    static constexpr double period = 1.4;

    // The given width, or max(2, 0.18 × size) when none is given.
    static double resolvedLineWidth(double size, std::optional<double> lineWidth);
    // The stroke's outer edge touches the box.
    static double ringDiameter(double size, std::optional<double> lineWidth);
    // Clockwise turn at t, in degrees, in [0, 360).
    static double angleAt(double t);

    void paintFrame(QPainter &painter, double t) const override;

    QColor color() const { return color_; }
    double spinnerSize() const { return size_; }
    void setColor(const QColor &color);

private:
    QColor color_;
    double size_;
    std::optional<double> lineWidth_;
};

} // namespace wendle
