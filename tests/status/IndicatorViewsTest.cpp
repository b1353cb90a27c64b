#include "ImageProbe.h"

#include "status/FramePainting.h"
#include "status/LiquidDot.h"
#include "status/OrbSpinner.h"
#include "status/PulseRing.h"
#include "status/PulseRingPair.h"
#include "status/Theme.h"
#include "status/ViewImage.h"

#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <QBackingStore>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

using namespace wendle;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Many periods in, so a phase does not depend on where the clock started.
double atPhase(double phase, double period)
{
    return 1000 * period + phase * period;
}

QPointF onCircle(QPointF centre, double radius, double clockwiseDegrees)
{
    const double a = clockwiseDegrees * std::numbers::pi / 180;
    return centre + radius * QPointF(std::cos(a), std::sin(a));
}

} // namespace

TEST(LiquidDot, FramesAtPhasesOfItsPeriod)
{
    struct Case {
        const char *name;
        bool animated;
        double phase;
        double corner, scaleX, scaleY, rotation;
    };
    const std::vector<Case> cases{
        {"still, whatever the time", false, 0.3, 0.4, 1.0693, 1.0693, 0},
        {"start", true, 0, 0.4, 1.0693, 1.0693, 0},
        {"eighth: widest squash", true, 0.125, 0.4707, 1.1419, 1.0126, 45},
        {"quarter: roundest", true, 0.25, 0.5, 1.04, 1.04, 90},
        {"half: smallest", true, 0.5, 0.4, 0.9307, 0.9307, 180},
        {"three quarters: squarest", true, 0.75, 0.3, 0.96, 0.96, 270},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LiquidDot::Frame frame = LiquidDot::frameAt(atPhase(c.phase, LiquidDot::period), c.animated);
        EXPECT_NEAR(frame.cornerRadius, c.corner, 1e-4);
        EXPECT_NEAR(frame.scaleX, c.scaleX, 1e-4);
        EXPECT_NEAR(frame.scaleY, c.scaleY, 1e-4);
        // A turn that lands a hair short of 360 is the same picture as 0.
        EXPECT_NEAR(std::remainder(frame.rotationDegrees - c.rotation, 360), 0, 1e-6);
    }
}

TEST(LiquidDot, DotsMadeAtDifferentMomentsShowTheSamePhase)
{
    test::FakeClock clock;
    LiquidDot early(Theme::accent(), 24, true);
    clock.advance(1700ms);
    LiquidDot late(Theme::accent(), 24, true);
    clock.advance(300ms);
    const QImage a = early.grab().toImage();
    EXPECT_EQ(a, late.grab().toImage());
    clock.advance(800ms);
    EXPECT_NE(a, early.grab().toImage());
}

TEST(LiquidDot, FillsItsBoxAndGlowsAroundIt)
{
    LiquidDot dot(Theme::accent(), 40, false);
    EXPECT_EQ(dot.size(), QSize(40, 40));
    EXPECT_EQ(dot.paintedRect(), QRectF(-28, -28, 96, 96));
    const QImage image = dot.frameImage(0, 1);
    const QPointF centre(48, 48);
    EXPECT_EQ(test::colourAt(image, centre).rgba(), Theme::accent().rgba());
    // Just beyond the shape (about 0.59 × size from the centre along an axis), the glow is
    // there but fainter than its 40 %; at the picture's corner nothing is left.
    const int glow = test::alphaAt(image, centre + QPointF(26, 0));
    EXPECT_GT(glow, 5);
    EXPECT_LT(glow, int(0.4 * 255));
    EXPECT_LT(test::alphaAt(image, QPointF(1, 1)), 3);
}

// A layout places the dot's size × size box; the squash and the glow are painted over the
// neighbours' room, not cut at the box.
TEST(LiquidDot, LaysOutAsItsBoxAndGlowsBeyondIt)
{
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(0);
    auto *dot = new LiquidDot(Theme::accent(), 11, false);
    auto *neighbour = new QWidget;
    neighbour->setFixedSize(20, 11);
    layout->addWidget(dot);
    layout->addWidget(neighbour);
    layout->addStretch(1);
    window.show();

    EXPECT_EQ(dot->sizeHint(), QSize(11, 11));
    EXPECT_EQ(dot->minimumSize(), QSize(11, 11));
    EXPECT_EQ(dot->size(), QSize(11, 11));
    EXPECT_EQ(neighbour->x(), dot->geometry().right() + 1);

    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.render(&image, {}, {}, QWidget::DrawChildren);
    const QPoint centre = dot->geometry().center();
    EXPECT_EQ(test::colourAt(image, centre).rgba(), Theme::accent().rgba());
    // The still dot is 1.07 × 11 wide: its edge and its glow lie outside the 11-point box.
    for (const QPoint beyond : {centre + QPoint(0, -7), centre + QPoint(-8, 0), centre + QPoint(8, 0)}) {
        SCOPED_TRACE(beyond.x());
        EXPECT_GT(test::alphaAt(image, beyond), 10);
    }
    EXPECT_EQ(test::alphaAt(image, centre + QPoint(30, 0)), 0);

    dot->hide();
    image.fill(Qt::transparent);
    window.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(test::alphaAt(image, centre), 0) << "a hidden dot leaves no glow behind";
}

TEST(LiquidDot, OutlineFollowsTheCornerRadiusUpToACircle)
{
    const double side = 100;
    const double half = side / 2;
    // The outline's reach along the diagonal is where a circular corner of the radius meets it.
    auto diagonalReach = [](const QPainterPath &path) {
        double reach = 0;
        for (int i = 0; i < path.elementCount(); ++i)
            reach = std::max(reach, (path.elementAt(i).x + path.elementAt(i).y) / std::numbers::sqrt2);
        return reach;
    };
    double previous = std::numeric_limits<double>::infinity();
    // From sharp through the breath's range, 0.3 to 0.5 × side.
    for (double fraction = 0; fraction <= 0.5 + 1e-9; fraction += 0.025) {
        SCOPED_TRACE(fraction);
        const double r = fraction * side;
        const QPainterPath path = LiquidDot::continuousSquare(side, r);
        const double reach = diagonalReach(path);
        EXPECT_NEAR(reach, std::numbers::sqrt2 * (half - r) + r, 1e-6);
        EXPECT_LT(reach, previous - 0.5) << "every radius moves the outline";
        previous = reach;
        EXPECT_TRUE(
            QRectF(-half - 1e-9, -half - 1e-9, side + 2e-9, side + 2e-9).contains(path.boundingRect()));
        EXPECT_NEAR(path.boundingRect().width(), side, 1e-9) << "the sides stay where they are";
    }
    const QPainterPath circle = LiquidDot::continuousSquare(side, half);
    for (int i = 0; i < circle.elementCount(); ++i)
        EXPECT_NEAR(std::hypot(circle.elementAt(i).x, circle.elementAt(i).y), half, 1e-9);
}

TEST(TimelineView, RepaintsOnlyWhileShownAndAnimated)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *dot = new LiquidDot(Theme::accent(), 11, true);
    auto *still = new LiquidDot(Theme::accent(), 11, false);
    auto *spinner = new OrbSpinner(Theme::violet(), 14);
    layout->addWidget(dot);
    layout->addWidget(still);
    layout->addWidget(spinner);
    EXPECT_EQ(TimelineView::tickingViewCount(), 0);

    window.show();
    EXPECT_EQ(TimelineView::tickingViewCount(), 2);
    EXPECT_TRUE(dot->isTicking());
    EXPECT_FALSE(still->isTicking());

    spinner->hide();
    EXPECT_EQ(TimelineView::tickingViewCount(), 1);
    still->setAnimated(true);
    dot->setAnimated(false);
    EXPECT_TRUE(still->isTicking());
    EXPECT_FALSE(dot->isTicking());

    window.hide();
    EXPECT_EQ(TimelineView::tickingViewCount(), 0);
    window.show();
    EXPECT_EQ(TimelineView::tickingViewCount(), 1);
    delete still;
    EXPECT_EQ(TimelineView::tickingViewCount(), 0);
}

TEST(OrbSpinner, LineWidthAndRingDiameter)
{
    struct Case {
        double size;
        std::optional<double> lineWidth;
        double expectedWidth, expectedDiameter;
    };
    for (const Case &c :
         std::vector<Case>{{14, std::nullopt, 2.52, 11.48}, {10, std::nullopt, 2, 8}, {114, 9.0, 9, 105}}) {
        SCOPED_TRACE(c.size);
        EXPECT_NEAR(OrbSpinner::resolvedLineWidth(c.size, c.lineWidth), c.expectedWidth, 1e-9);
        EXPECT_NEAR(OrbSpinner::ringDiameter(c.size, c.lineWidth), c.expectedDiameter, 1e-9);
    }
    EXPECT_NEAR(OrbSpinner::angleAt(atPhase(0.25, OrbSpinner::period)), 90, 1e-6);
    EXPECT_NEAR(OrbSpinner::angleAt(atPhase(0, OrbSpinner::period)), 0, 1e-6);
}

TEST(OrbSpinner, OpaqueHeadLeadsClockwise)
{
    OrbSpinner spinner(Theme::violet(), 114, 9.0);
    const QPointF centre(57, 57);
    const double radius = 52.5;
    for (double turn : {0.0, 90.0, 180.0, 270.0}) {
        SCOPED_TRACE(turn);
        const QImage image = spinner.frameImage(atPhase(turn / 360, OrbSpinner::period), 1);
        // Clockwise on screen: the head is just behind the turn angle, the tail just after it.
        EXPECT_GT(test::alphaAt(image, onCircle(centre, radius, turn - 6)), 230);
        EXPECT_LT(test::alphaAt(image, onCircle(centre, radius, turn + 6)), 12);
        // 0.3 of the way round from the tail: the faint stop at 15 %.
        EXPECT_NEAR(test::alphaAt(image, onCircle(centre, radius, turn + 108)), 0.15 * 255, 8);
        // Colour is the ring's own, not black, even where faint.
        const QColor faint = test::colourAt(image, onCircle(centre, radius, turn + 108));
        EXPECT_NEAR(faint.redF(), Theme::violet().redF(), 0.1);
        EXPECT_NEAR(faint.blueF(), Theme::violet().blueF(), 0.1);
    }
}

TEST(PulseRing, ScaleAndOpacityOverACycle)
{
    struct Case {
        double into;
        double scale, opacity;
    };
    for (const Case &c : std::vector<Case>{
             {0, 0.85, 0.8}, {0.5, 0.925, 0.6}, {1.0, 1.0, 0.4}, {1.5, 1.075, 0.2}, {1.9999, 1.15, 0}}) {
        SCOPED_TRACE(c.into);
        const PulseRing::Frame frame = PulseRing::frameAt(200 + c.into, 0, 2);
        EXPECT_NEAR(frame.scale, c.scale, 1e-3);
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-3);
    }
    // No defined phase: the start of the cycle.
    for (auto [t, delay, cycle] : std::vector<std::tuple<double, double, double>>{
             {std::numeric_limits<double>::quiet_NaN(), 0, 2}, {5, 0, 0}, {5, 0, -2}, {0.5, 1, 2}}) {
        const PulseRing::Frame frame = PulseRing::frameAt(t, delay, cycle);
        EXPECT_DOUBLE_EQ(frame.scale, 0.85);
        EXPECT_DOUBLE_EQ(frame.opacity, 0.8);
    }
}

TEST(PulseRing, AStrokeMirroredFromItsQuarterIsTheWholeStroke)
{
    // Where the centre falls on a pixel corner only a quarter of the ring is rasterized and
    // mirrored, elsewhere it is stroked whole: both must be the picture of the whole stroke,
    // which Qt's rasterizer makes symmetric to within 3 of 255. One ring paints every frame, as
    // a ring on the screen does: growing, shrinking, and after a frame stroked whole, nothing of
    // an earlier frame is left in its picture.
    struct Case {
        qreal ratio;
        QPointF centre;
    };
    RingStroke ring;
    for (const Case c : {Case{1, {82, 82}}, Case{2, {82, 82}}, Case{1.5, {60, 60}}, Case{1, {82.5, 82}},
                         Case{1.25, {82, 82}}, Case{2, {82, 82}}}) {
        for (const double scale : {0.85, 0.9137, 1.0, 1.15, 0.9137}) {
            SCOPED_TRACE(testing::Message()
                         << c.ratio << "x, centre " << c.centre.x() << ", scale " << scale);
            const QImage drawn = paintedImage(QSizeF(170, 170), c.ratio, [&](QPainter &painter) {
                ring.paint(painter, c.centre, 70, 1.5, scale, Theme::accent(), 1);
            });
            const QImage stroked = paintedImage(QSizeF(170, 170), c.ratio, [&](QPainter &painter) {
                QPen pen(Theme::accent(), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                pen.setMiterLimit(10);
                painter.translate(c.centre);
                painter.scale(scale, scale);
                painter.setPen(pen);
                painter.drawEllipse(QPointF(0, 0), 70, 70);
            });
            int largest = 0;
            int opaque = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y);
                    const QRgb b = stroked.pixel(x, y);
                    opaque += qAlpha(a) == 255;
                    largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                        std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(largest, 3);
            // Each side of the ring is at least one whole pixel somewhere.
            EXPECT_GT(opaque, 4);
        }
    }
}

TEST(PulseRingPair, SecondRingIsHalfACycleBehind)
{
    PulseRingPair pair(Theme::accent(), 2, 2.0);
    EXPECT_DOUBLE_EQ(pair.first().delay(), 0);
    EXPECT_DOUBLE_EQ(pair.second().delay(), 1);
    for (double t : {200.0, 200.25, 201.0, 201.7}) {
        SCOPED_TRACE(t);
        const PulseRing::Frame second = pair.second().frame(t);
        const PulseRing::Frame firstEarlier = pair.first().frame(t - 1);
        EXPECT_NEAR(second.scale, firstEarlier.scale, 1e-9);
        EXPECT_NEAR(second.opacity, firstEarlier.opacity, 1e-9);
    }
    const auto first = pair.first().frame(200);
    const auto second = pair.second().frame(200);
    EXPECT_NEAR(first.scale, 0.85, 1e-9);
    EXPECT_NEAR(first.opacity, 0.8, 1e-9);
    EXPECT_NEAR(second.scale, 1.0, 1e-9);
    EXPECT_NEAR(second.opacity, 0.4, 1e-9);

    pair.setCycle(4);
    EXPECT_DOUBLE_EQ(pair.second().delay(), 2);
}

TEST(PulseRingPair, RingsAreDrawnAroundTheFrameAtTheirScale)
{
    PulseRingPair pair(QColor(255, 255, 255), 4, 2.0);
    pair.resize(160, 160);
    pair.setContentsMargins(20, 20, 20, 20);
    const QImage image = pair.frameImage(200, 1);
    // The frame is 120 wide: the first ring at 0.85 × 60 = 51 from the centre, opacity 0.8;
    // the second at 60, opacity 0.4; nothing between them.
    EXPECT_NEAR(test::alphaAt(image, QPointF(80 + 51, 80)), 0.8 * 255, 6);
    EXPECT_NEAR(test::alphaAt(image, QPointF(80, 80 - 60)), 0.4 * 255, 6);
    EXPECT_EQ(test::alphaAt(image, QPointF(80 + 55.5, 80)), 0);
    EXPECT_EQ(test::alphaAt(image, QPointF(80, 80)), 0);
}

TEST(TimelineView, ViewsRenderedThroughTheirWindowPaintAtTheTargetsPixelRatio)
{
    // Qt redirects a window rendered into an image (the gallery, a grab): the views' painter
    // then reports the window's own pixel ratio, not the image's, and a frame made for the
    // wrong one comes out blocky or misplaced.
    test::FakeClock clock;
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QWidget window;
        window.resize(300, 260);
        auto *spinner = new OrbSpinner(Theme::violet(), 114, 9.0, &window);
        spinner->move(13, 21);
        auto *rings = new PulseRingPair(Theme::accent(), 1.5, 2.0, &window);
        rings->setGeometry(140, 10, 150, 150);
        rings->setContentsMargins(12, 12, 12, 12);
        // The dot paints its frames through an image, which must be made at the target's ratio.
        auto *dot = new LiquidDot(Theme::accent(), 40, true, &window);
        dot->move(40, 190);
        QImage image(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        const double t = TimelineView::now();
        // Where each picture begins in the window: the dot's glow reaches beyond its box.
        const std::tuple<const char *, QPoint, QImage> views[] = {
            {"spinner", spinner->pos(), spinner->frameImage(t, ratio)},
            {"rings", rings->pos(), rings->frameImage(t, ratio)},
            {"dot", dot->pos() + dot->paintedRect().topLeft().toPoint(), dot->frameImage(t, ratio)}};
        for (const auto &[name, origin, frame] : views) {
            EXPECT_LE(test::largestDifference(image.copy(QRect(origin * ratio, frame.size())), frame), 2)
                << name;
        }
    }
}

TEST(TimelineView, FramesRepaintOnlyWhereTheyMoveAndLeaveNothingBehind)
{
    // Each frame repaints where its view's picture was and now is, not the whole box: what the
    // window shows must still be the picture of that moment, over and under the views alike (the
    // label under the dot's glow, the disc in the rings' hole), wherever a ring or the dot went.
    // Where a frame changes a pixel of the dot's picture by a level at most, the window keeps the
    // pixel as it was: the window may differ from the picture there by two levels once blended.
    test::FakeClock clock;
    clock.advance(std::chrono::seconds(3200));
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(420, 200);
    auto *rings = new PulseRingPair(Theme::accent(), 1.5, 2.0, &window);
    rings->setGeometry(10, 10, 164, 164);
    rings->setContentsMargins(12, 12, 12, 12);
    auto *disc = new QLabel(u"disc"_s, &window);
    disc->setGeometry(72, 82, 40, 20);
    auto *caption = new QLabel(u"Recording…"_s, &window);
    caption->setGeometry(180, 150, 120, 20);
    auto *dot = new LiquidDot(Theme::accent(), 40, true, &window);
    dot->move(220, 80);
    auto *spinner = new OrbSpinner(Theme::violet(), 60, 6.0, &window);
    spinner->move(340, 20);
    window.show();
    ASSERT_TRUE(test::spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

    // What the window shows: its backing store, which only the frames' repaints have touched.
    QPaintDevice *store = window.backingStore()->paintDevice();
    ASSERT_EQ(store->devType(), QInternal::Image);
    auto shown = [&] {
        return static_cast<QImage *>(store)
            ->convertToFormat(QImage::Format_RGB32)
            .copy(QRect(QPoint(0, 0), window.size() * window.devicePixelRatio()));
    };
    // Across a ring's return from its largest to its smallest and the dot's quarter turns.
    for (const auto step : {0ms, 16ms, 400ms, 100ms, 700ms, 350ms, 440ms, 17ms, 1200ms, 800ms}) {
        SCOPED_TRACE(step.count());
        clock.advance(step);
        // The dot's window painting shows the frame of its last tick: one at this moment.
        dot->requestFrame();
        const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(test::spinUntil([&] { return test::largestDifference(shown(), fresh) <= 2; }, 3s));
    }
}
