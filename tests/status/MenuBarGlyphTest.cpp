/*
 * Renders MenuBarGlyph images at chosen device pixel ratios and checks them by reading pixel alpha
 * at points given in glyph units, with the origin at the bottom left and y pointing up. The two
 * helpers translate between those units and image pixels, using the image's device pixel ratio and
 * flipping y against MenuBarGlyph::grid. The tests cover where the satellite sits for each angle,
 * the opacity of the dot and rings in each state, the cut-out error badge, drawing into a painter
 * rectangle, and colours taken from the desktop palette.
 */
#include "ImageProbe.h"

#include "status/MenuBarGlyph.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <vector>

using namespace wendle;
using State = MenuBarGlyph::State;

namespace {

// The label colour for most tests: fully opaque, so a pixel's alpha alone shows how much ink is
// there.
const QColor black(0, 0, 0);

// Where a has more ink than b: the alpha-weighted centre of the difference, in glyph units
// with y up.
QPointF centreOfExtraInk(const QImage &a, const QImage &b)
{
    // Each pixel counts by how much more alpha it has in a than in b; pixels where b has as much
    // or more are ignored.
    double weight = 0;
    QPointF sum;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int extra = qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y));
            if (extra > 0) {
                weight += extra;
                // Pixel centres sit half a pixel in from their corner.
                sum += extra * QPointF(x + 0.5, y + 0.5);
            }
        }
    // Dividing by the device pixel ratio turns pixels into glyph units: at ratio 2, pixel column
    // 32 has its centre at 32.5, which is 16.25 units.
    const QPointF logical = sum / weight / a.devicePixelRatio();
    // Flips y so that it points up, measured from the bottom edge of the glyph grid.
    return {logical.x(), MenuBarGlyph::grid - logical.y()};
}

// Alpha under a point given in glyph units with y up.
int alphaAtGlyph(const QImage &image, QPointF glyphPoint)
{
    // test::alphaAt takes logical units with y pointing down, so the glyph point is flipped first.
    return test::alphaAt(image, QPointF(glyphPoint.x(), MenuBarGlyph::grid - glyphPoint.y()));
}

} // namespace

TEST(MenuBarGlyph, SatelliteSitsOnTheInnerRingCounterClockwiseFromRight)
{
    struct Case {
        double angle, opposite;
        QPointF expected;
    };
    for (const Case &c :
         std::vector<Case>{{-90, 90, {11, 5.7}}, {0, 180, {16.3, 11}}, {90, -90, {11, 16.3}}}) {
        // Subtracting the glyph drawn at the opposite angle leaves only the satellite drawn at
        // c.angle; -90 puts it below the centre (11, 11), 0 to the right and 90 above, each 5.3
        // units out.
        SCOPED_TRACE(c.angle);
        const QPointF centre =
            centreOfExtraInk(MenuBarGlyph::image(State::transcribing(c.angle), 2, black),
                             MenuBarGlyph::image(State::transcribing(c.opposite), 2, black));
        EXPECT_NEAR(centre.x(), c.expected.x(), 0.15);
        EXPECT_NEAR(centre.y(), c.expected.y(), 0.15);
    }
    // Angles wrap around: 360 draws the same pixels as 0, while 45 draws different ones.
    EXPECT_EQ(MenuBarGlyph::image(State::transcribing(360), 2, black),
              MenuBarGlyph::image(State::transcribing(0), 2, black));
    EXPECT_NE(MenuBarGlyph::image(State::transcribing(45), 2, black),
              MenuBarGlyph::image(State::transcribing(0), 2, black));
}

TEST(MenuBarGlyph, DotAndRingOpacitiesPerState)
{
    struct Case {
        const char *name;
        State state;
        bool largeDot;
        int inner, outer;
    };
    for (const Case &c : std::vector<Case>{
             {"idle", State::idle(), false, 217, 166},
             {"recording", State::recording(), true, 255, 191},
             {"transcribing", State::transcribing(90), false, 140, 89},
             {"error", State::error(), false, 166, 89},
         }) {
        SCOPED_TRACE(c.name);
        // Pixels of a quarter unit, so that each probe lies wholly inside or outside a part.
        const QImage image = MenuBarGlyph::image(c.state, 4, black);
        // The centre of the dot, fully opaque in every state.
        EXPECT_EQ(alphaAtGlyph(image, {11, 11}), 255);
        // About 2.9 from the centre: inside the recording dot (3.5), outside the others (2.6).
        EXPECT_EQ(alphaAtGlyph(image, {13.9, 11.1}), c.largeDot ? 255 : 0);
        // A point on the inner ring, then one on the outer ring; a tolerance of 2 allows for the
        // alpha rounding at the edges.
        EXPECT_NEAR(alphaAtGlyph(image, {16.3, 11.2}), c.inner, 2);
        EXPECT_NEAR(alphaAtGlyph(image, {19.2, 11.2}), c.outer, 2);
    }
}

TEST(MenuBarGlyph, RingAlphasReplaceTheLabelAlpha)
{
    // A label at half alpha gives the dot 128, while the inner ring keeps idle's own 217 instead
    // of being scaled down with the label.
    const QImage image = MenuBarGlyph::image(State::idle(), 2, QColor(0, 0, 0, 128));
    EXPECT_NEAR(alphaAtGlyph(image, {11, 11}), 128, 1);
    EXPECT_NEAR(alphaAtGlyph(image, {16.3, 11.2}), 217, 2);
}

TEST(MenuBarGlyph, ErrorBadgeIsAnExclamationMarkCutOutOfTheDisc)
{
    // Glyph units with y up; pixels of a tenth of a unit.
    const QImage image = MenuBarGlyph::image(State::error(), 10, black);
    struct Probe {
        const char *where;
        QPointF at;
        int alpha;
    };
    for (const Probe &p : std::vector<Probe>{
             {"disc right of the mark", {18.9, 16.5}, 255},
             {"disc left of the mark", {14.3, 16.5}, 255},
             {"disc above the mark", {16.5, 19.9}, 255},
             {"disc below the mark", {16.5, 14.6}, 255},
             {"bar, the upper part", {16.5, 18.3}, 0},
             {"bar, its lower end", {16.5, 17.0}, 0},
             {"dot, the lower part", {16.5, 15.6}, 0},
         }) {
        SCOPED_TRACE(p.where);
        // The disc points are opaque, and the bar and dot of the mark read 0 because they are cut
        // right through the disc.
        EXPECT_EQ(alphaAtGlyph(image, p.at), p.alpha);
    }
    // Idle draws no badge there.
    EXPECT_EQ(alphaAtGlyph(MenuBarGlyph::image(State::idle(), 2, black), {18.9, 17.5}), 0);
}

TEST(MenuBarGlyph, WiderRectangleDrawsTwiceAsLargeFromTheOrigin)
{
    const QImage atTwo = MenuBarGlyph::image(State::error(), 2, black);
    // 44 pixels square, the same size as the glyph rendered at ratio 2; the flip below makes y
    // point up, as in glyph units.
    QImage wide(44, 44, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::transparent);
    QPainter painter(&wide);
    painter.translate(0, 44);
    painter.scale(1, -1);
    // The rectangle's own corner is not where the glyph is measured from.
    MenuBarGlyph::draw(painter, State::error(), QRectF(5, 7, 44, 30), black);
    painter.end();
    QImage plain = atTwo;
    plain.setDevicePixelRatio(1);
    // The largest alpha difference over every pixel; anti-aliasing may shift a value by up to 2.
    int worst = 0;
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 44; ++x)
            worst = std::max(worst, std::abs(qAlpha(plain.pixel(x, y)) - qAlpha(wide.pixel(x, y))));
    EXPECT_LE(worst, 2);
}

TEST(MenuBarGlyph, IconAndColourFollowTheDesktopPalette)
{
    // The palette is restored at the end; failed EXPECTs do not return early, so later tests still
    // see the original palette.
    const QPalette saved = QGuiApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::WindowText, QColor(250, 250, 250));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(MenuBarGlyph::labelColor(), QColor(250, 250, 250));
    // With no colour given, the image takes the palette's WindowText; at ratio 1, pixel (11, 11)
    // lies inside the dot.
    const QImage image = MenuBarGlyph::image(State::idle(), 1);
    EXPECT_EQ(QColor::fromRgba(image.pixel(11, 11)), QColor(250, 250, 250));
    QGuiApplication::setPalette(saved);

    for (const State &state : {State::idle(), State::recording(), State::transcribing(10), State::error()}) {
        const QIcon icon = MenuBarGlyph::icon(state);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes().size(), 2);
    }
}
