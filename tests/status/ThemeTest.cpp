/*
 * Pins every Theme colour to exact RGB components and alpha, checks that each text colour reaches
 * Colors::readableContrast on the backgrounds it is drawn on, and samples the spring and ease
 * curves for their shape. Each Theme accessor returns a reference, and the tests hold those
 * references directly and require the same object on every call.
 */
#include "status/Theme.h"
#include "status/Colors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wendle;

TEST(Theme, PaletteComponentsAndOpacities)
{
    struct Case {
        const char *name;
        // Held by reference, which is sound because each accessor hands back the same long-lived
        // object, as checked further down.
        const QColor &colour;
        int red, green, blue;
        double alpha;
    };
    const std::vector<Case> cases{
        {"background", Theme::background(), 10, 11, 15, 1},
        {"surface", Theme::surface(), 26, 29, 37, 1},
        {"surfaceRaised", Theme::surfaceRaised(), 33, 37, 47, 1},
        {"hairline", Theme::hairline(), 255, 255, 255, 0.06},
        {"stroke", Theme::stroke(), 255, 255, 255, 0.1},
        {"textPrimary", Theme::textPrimary(), 244, 244, 246, 1},
        {"textSecondary", Theme::textSecondary(), 244, 244, 246, 0.64},
        {"textTertiary", Theme::textTertiary(), 244, 244, 246, 0.5},
        {"textQuaternary", Theme::textQuaternary(), 244, 244, 246, 0.22},
        {"accent", Theme::accent(), 255, 90, 74, 1},
        {"amber", Theme::amber(), 255, 179, 64, 1},
        {"warning", Theme::warning(), 255, 179, 64, 1},
        {"green", Theme::green(), 48, 209, 88, 1},
        {"red", Theme::red(), 255, 69, 58, 1},
        {"violet", Theme::violet(), 155, 140, 255, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The colour must be stored as RGB, so the integer accessors read the stored components
        // directly and no conversion from another colour spec is involved.
        EXPECT_EQ(c.colour.spec(), QColor::Rgb);
        EXPECT_EQ(c.colour.red(), c.red);
        EXPECT_EQ(c.colour.green(), c.green);
        EXPECT_EQ(c.colour.blue(), c.blue);
        // Components are exactly n/255, to the precision a colour holds.
        EXPECT_FLOAT_EQ(c.colour.redF(), float(c.red / 255.0));
        EXPECT_FLOAT_EQ(c.colour.greenF(), float(c.green / 255.0));
        EXPECT_FLOAT_EQ(c.colour.blueF(), float(c.blue / 255.0));
        // QColor keeps alpha in 16 bits, so a value like 0.06 comes back slightly off, and 1e-4
        // allows for that.
        EXPECT_NEAR(c.colour.alphaF(), c.alpha, 1e-4);
    }
    // warning is a second name for the same value as amber, so changing one must keep the other
    // equal.
    EXPECT_EQ(Theme::warning(), Theme::amber());
    // Built once: every read yields the same object.
    EXPECT_EQ(&Theme::textSecondary(), &Theme::textSecondary());
    EXPECT_EQ(&Theme::spring(), &Theme::spring());
}

// Every colour the fixed dark views draw text in reads at 4.5 : 1 or better on the window's
// background and on the cards' surface, and the bordered buttons' label on their raised fill (the
// quaternary grey is for disabled controls only).
TEST(Theme, TextColoursReadOnTheirBackgrounds)
{
    const std::pair<const char *, const QColor &> texts[] = {
        {"textPrimary", Theme::textPrimary()},
        {"textSecondary", Theme::textSecondary()},
        {"textTertiary", Theme::textTertiary()},
        {"accent", Theme::accent()},
        {"amber", Theme::amber()},
        {"green", Theme::green()},
        {"red", Theme::red()},
        {"violet", Theme::violet()},
    };
    // The text is blended into the background by its own alpha, giving the opaque colour actually
    // seen, and that colour's contrast is then measured against the same background. textSecondary
    // at 0.64, for instance, is judged as 64% of the way from the background towards it.
    const auto readable = [](const QColor &text, const QColor &back) {
        return Colors::contrastRatio(Colors::mix(back, text, text.alphaF()), back);
    };
    for (const auto &[name, text] : texts) {
        EXPECT_GE(readable(text, Theme::background()), Colors::readableContrast)
            << name << " on the background";
        EXPECT_GE(readable(text, Theme::surface()), Colors::readableContrast) << name << " on a card";
    }
    // Only primary text is checked on the raised fill, since that fill is meant for the bordered
    // buttons' labels.
    EXPECT_GE(readable(Theme::textPrimary(), Theme::surfaceRaised()), Colors::readableContrast);
}

TEST(Theme, SpringOvershootsBeforeTheMiddleAndEndsOnTarget)
{
    const ThemeAnimation &spring = Theme::spring();
    EXPECT_EQ(spring.duration, std::chrono::milliseconds(450));
    double peak = 0;
    double peakAt = 0;
    // Samples 4501 points across progress 0 to 1 and keeps the highest value and the point where
    // it occurs.
    for (int i = 0; i <= 4500; ++i) {
        const double x = i / 4500.0;
        const double y = spring.curve.valueForProgress(x);
        if (y > peak) {
            peak = y;
            peakAt = x;
        }
    }
    EXPECT_NEAR(peak, 1.053, 0.002);
    EXPECT_NEAR(peakAt, 0.49, 0.02);
    // The peak at progress about 0.49 of a 450 ms animation comes 0.49 × 0.45 ≈ 0.22 s in.
    EXPECT_NEAR(peakAt * 0.45, 0.22, 0.01);
    EXPECT_DOUBLE_EQ(spring.curve.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(spring.curve.valueForProgress(1), 1);
}

TEST(Theme, EaseIsSymmetricAndNeverOvershoots)
{
    const ThemeAnimation &ease = Theme::ease();
    EXPECT_EQ(ease.duration, std::chrono::milliseconds(300));
    EXPECT_NEAR(ease.curve.valueForProgress(0.5), 0.5, 1e-3);
    double previous = 0;
    // Each sample must be no lower than the one before it and never above 1, so the curve rises
    // steadily with no overshoot.
    for (int i = 1; i <= 100; ++i) {
        const double y = ease.curve.valueForProgress(i / 100.0);
        EXPECT_GE(y, previous);
        EXPECT_LE(y, 1.0);
        previous = y;
    }
    // Slow at both ends.
    EXPECT_LT(ease.curve.valueForProgress(0.1), 0.05);
    EXPECT_GT(ease.curve.valueForProgress(0.9), 0.95);
    EXPECT_DOUBLE_EQ(ease.curve.valueForProgress(1), 1);
}
