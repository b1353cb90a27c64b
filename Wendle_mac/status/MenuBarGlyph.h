#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace wendle {

// The tray icon: a centre dot in two concentric rings, varied per engine state. Geometry is
// on a 22 × 22 grid whose origin is the lower-left corner and whose y grows upward; one unit is
// the drawing rectangle's width / 22. Trays here take full-colour icons, not alpha masks, so
// every part is drawn in the desktop palette's text colour at its own opacity; the error
// badge's mark is cut out of its disc so that the panel shows through it.
//
// A panel need not follow the desktop palette (GNOME's top bar and Xfce's default panel are dark
// under a light theme), and neither a StatusNotifier host nor an XEmbed tray tells its colour.
// So the tray's icon lies on a halo of the palette's window colour: on a panel of that colour
// the halo vanishes into it, and on a panel of the other kind it outlines the glyph.
class MenuBarGlyph {
public:
    MenuBarGlyph() = delete;

    struct State {
        enum class Kind {
            transcribing,
            idle,
            recording,
            error
        };
        Kind kind = Kind::idle;
        // Counter-clockwise from the positive x axis (0 right, 90 above, -90 below); any real
        // value, never reduced to a range. Read only while transcribing.
        double satelliteAngleDegrees = 0;

        static State transcribing(double satelliteAngleDegrees)
        {
            return {Kind::transcribing, satelliteAngleDegrees};
        }
        static State idle() { return {Kind::idle, 0}; }
        static State recording() { return {Kind::recording, 0}; }
        static State error() { return {Kind::error, 0}; }
        friend bool operator==(const State &, const State &) = default;
    };

    static constexpr double grid = 22;

    // The desktop palette's text colour, read anew at each call, so that the glyph reads on
    // light and dark panels alike.
    static QColor labelColor();
    // The palette's window colour, the halo's.
    static QColor haloColor();
    // A 22 × 22 point image at the device pixel ratio.
    static QImage image(const State &state, qreal devicePixelRatio, const QColor &label = labelColor());
    // The tray's icon: drawn anew at whatever size the tray asks for (an XEmbed tray paints it
    // at its own size; a StatusNotifier host is sent the 22 and 44 pixel images), on its halo,
    // with every part's opacity multiplied by opacity, for the recording pulse.
    static QIcon icon(const State &state, const QColor &label = labelColor(), qreal opacity = 1,
                      const QColor &halo = haloColor());

    // Draws in the painter's coordinates taken as y-up (image() flips them); only rect's width
    // is read, and positions are measured from the origin, not from rect's corner.
    static void draw(QPainter &painter, const State &state, const QRectF &rect, const QColor &label);
    static void drawOrbitDot(QPainter &painter, const QColor &color, double unit, double angleDegrees);
    static void drawErrorBadge(QPainter &painter, const QColor &color, double unit);
};

} // namespace wendle
