/*
 * Renders the brand glyph and wordmark into images and probes their pixels. For the glyph, it
 * checks the dot and two arcs at fixed grid points, mirror symmetry, and the outer arc's stroke
 * width with its floor. Grid points become pixels through the glyph's size, two pixels per unit at
 * 48 and one at 24. For the wordmark, it checks the word colour against the accent full stop, the
 * gap between them, and the font's weight and kerning. inkOf tells the word from the stop by
 * colour, which is why the wordmark is drawn green.
 */
#include "ImageProbe.h"

#include "status/Theme.h"
#include "status/WendleGlyph.h"
#include "status/WendleWordmark.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <vector>

using namespace wendle;
using namespace Qt::StringLiterals;

TEST(WendleGlyph, DotAndArcTipsAtGridPositions)
{
    // size 48: two pixels per grid unit.
    const QImage image = WendleGlyph(48, QColor(255, 255, 255), 2).image(1);
    ASSERT_EQ(image.size(), QSize(48, 48));
    struct Probe {
        const char *what;
        QPointF gridPoint;
        // Expected alpha: 255 on the dot and inner arc, 140 on the fainter outer arc, 0 in the
        // gaps.
        int alpha;
    };
    for (const Probe &p : std::vector<Probe>{
             {"dot centre", {9, 12}, 255},
             {"dot edge inside", {6.6, 12}, 255},
             {"inner arc top tip", {14.5, 8.5}, 255},
             {"inner arc bottom tip", {14.5, 15.5}, 255},
             {"inner arc middle", {16.25, 12}, 255},
             {"outer arc top tip", {17.5, 6}, 140},
             {"outer arc bottom tip", {17.5, 18}, 140},
             {"outer arc middle", {20.25, 12}, 140},
             {"between dot and inner arc", {13, 12}, 0},
             {"between the arcs", {18.5, 12}, 0},
             {"beyond the outer arc", {22.5, 12}, 0},
             {"above the glyph", {12, 3}, 0},
         }) {
        SCOPED_TRACE(p.what);
        // Grid points are doubled to pixel coordinates; three levels of slack absorb antialiasing
        // at the sampled pixel.
        EXPECT_NEAR(test::alphaAt(image, p.gridPoint * 2), p.alpha, 3);
    }
}

TEST(WendleGlyph, SymmetricAboutTheMiddleLine)
{
    const QImage image = WendleGlyph(48, QColor(255, 255, 255), 2).image(1);
    // mirrored(false, true) flips top to bottom, so this checks symmetry about the horizontal line
    // through the middle.
    const QImage mirrored = image.mirrored(false, true);
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(image.pixel(x, y)) - qAlpha(mirrored.pixel(x, y))));
    EXPECT_LE(worst, 2);
}

TEST(WendleGlyph, OuterArcIsThinnerWithAFloor)
{
    for (auto [stroke, outer] :
         std::vector<std::pair<double, double>>{{2, 1.7}, {1, 0.7}, {0.8, 0.5}, {0.6, 0.5}, {0.2, 0.5}}) {
        SCOPED_TRACE(stroke);
        EXPECT_NEAR(WendleGlyph::outerStroke(stroke), outer, 1e-9);
    }
    // At size 24 the grid is drawn unchanged.
    const QImage small = WendleGlyph(24, QColor(255, 255, 255), 2).image(1);
    EXPECT_EQ(test::alphaAt(small, {9, 12}), 255);
    EXPECT_EQ(test::alphaAt(small, {13, 12}), 0);
}

namespace {

struct Ink {
    // -1 means no ink of that kind was found; the word keeps its rightmost column, the stop its
    // leftmost.
    int lastWordColumn = -1;
    int firstStopColumn = -1;
};

// Word ink is drawn green here and the stop in the accent (red dominant), so each opaque
// pixel tells which text it belongs to.
Ink inkOf(const QImage &image)
{
    Ink ink;
    // Columns are the outer loop, so they are visited left to right and the first stop pixel found
    // lies in the stop's leftmost column.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Pixels under half opacity are faint antialiased edges and do not count for either
            // text.
            if (c.alpha() < 128)
                continue;
            if (c.green() > c.red())
                ink.lastWordColumn = x;
            else if (ink.firstStopColumn < 0)
                ink.firstStopColumn = x;
        }
    }
    return ink;
}

} // namespace

TEST(WendleWordmark, StopInAccentTwoPointsAfterTheWord)
{
    const QImage green = WendleWordmark(22, QColor(0, 255, 0)).image(1);
    const Ink ink = inkOf(green);
    ASSERT_GE(ink.lastWordColumn, 0);
    // The stop must begin wholly to the right of the word's last ink.
    ASSERT_GT(ink.firstStopColumn, ink.lastWordColumn);
    // The 2-point inset, less what the kerning takes after the last letter, plus the side
    // bearings of "e" and ".".
    EXPECT_GE(ink.firstStopColumn - ink.lastWordColumn, 2);
    EXPECT_LE(ink.firstStopColumn - ink.lastWordColumn, 7);

    // The most opaque stop pixel is the least blended with transparency, so its colour should be
    // exactly the accent.
    int strongest = 0;
    QColor stop;
    for (int x = ink.firstStopColumn; x < green.width(); ++x)
        for (int y = 0; y < green.height(); ++y)
            if (green.pixelColor(x, y).alpha() > strongest) {
                strongest = green.pixelColor(x, y).alpha();
                stop = green.pixelColor(x, y);
            }
    EXPECT_EQ(stop.rgba(), Theme::accent().rgba());

    // Another colour changes the word only.
    const QImage blue = WendleWordmark(22, QColor(0, 0, 255)).image(1);
    ASSERT_EQ(blue.size(), green.size());
    // Everything from the stop's first column rightward is identical whatever the word colour,
    // while the whole images still differ.
    EXPECT_EQ(blue.copy(ink.firstStopColumn, 0, green.width() - ink.firstStopColumn, green.height()),
              green.copy(ink.firstStopColumn, 0, green.width() - ink.firstStopColumn, green.height()));
    EXPECT_NE(blue, green);
}

TEST(WendleWordmark, BoldAndKernedTighterByThreeHundredthsOfItsSize)
{
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFont kerned = WendleWordmark::font(22, device, true);
    const QFont plain = WendleWordmark::font(22, device, false);
    EXPECT_EQ(kerned.weight(), QFont::Bold);
    // Kerning changes only the advance, not the line height.
    EXPECT_NEAR(QFontMetricsF(kerned, &device).height(), QFontMetricsF(plain, &device).height(), 1e-9);
    // 22 points are 22 logical pixels.
    EXPECT_NEAR(QFontInfo(plain).pixelSize(), 22, 1);
    const double tightening = QFontMetricsF(plain, &device).horizontalAdvance(u"wendle"_s)
        - QFontMetricsF(kerned, &device).horizontalAdvance(u"wendle"_s);
    // The expected gain is six times 0.03 × 22 = 0.66, about 3.96 pixels over the word.
    EXPECT_NEAR(tightening, 6 * 0.66, 0.1);
}
