#include "status/Colors.h"
#include "support/DesktopPalettes.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace wendle;
using namespace wendle::test;

namespace {

// The backgrounds a small text of the forms sits on: the window, the base colour, the faint cards.
std::array<QColor, 3> backgroundsOf(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    return {window, palette.color(QPalette::Base),
            Colors::mix(window, palette.color(QPalette::WindowText), 0.10)};
}

bool standsOut(const QColor &color, const QPalette &palette, double needed)
{
    for (const QColor &back : backgroundsOf(palette)) {
        if (Colors::contrastRatio(color, back) < needed)
            return false;
    }
    return true;
}

bool readsOn(const QColor &color, const QPalette &palette)
{
    return standsOut(color, palette, Colors::readableContrast);
}

} // namespace

// A status colour or a link keeps its hue and saturation and is darkened (light theme) or
// lightened (dark theme) only as far as a small text needs; one that reads already is kept.
TEST(Colors, ReadableColorKeepsTheHueAndMovesOnlyAsFarAsNeeded)
{
    const struct {
        const char *name;
        QColor color;
    } colours[] = {
        {"system green", QColor(52, 199, 89)},
        {"system red", QColor(255, 59, 48)},
        {"system orange", QColor(255, 149, 0)},
        {"light theme's highlight", QColor(48, 140, 198)},
        {"dark theme's highlight", QColor(61, 174, 233)},
        {"Qt's default link blue", QColor(0, 0, 255)},
    };
    int kept = 0;
    for (const auto &[theme, palette] :
         {std::pair("light", lightDesktopPalette()), std::pair("dark", darkDesktopPalette())}) {
        for (const auto &c : colours) {
            SCOPED_TRACE(std::string(theme) + ", " + c.name);
            const QColor readable = Colors::readableColor(c.color, palette);
            EXPECT_TRUE(readsOn(readable, palette)) << readable.name().toStdString();
            if (readsOn(c.color, palette)) {
                EXPECT_EQ(readable, c.color);
                ++kept;
                continue;
            }
            EXPECT_NEAR(readable.hslHueF(), c.color.hslHueF(), 0.005);
            EXPECT_NEAR(readable.hslSaturationF(), c.color.hslSaturationF(), 0.02);
            // One step back toward the system's colour no longer reads.
            const float back = std::string(theme) == "light" ? 0.01f : -0.01f;
            EXPECT_FALSE(readsOn(
                QColor::fromHslF(readable.hslHueF(), readable.hslSaturationF(), readable.lightnessF() + back),
                palette));
        }
    }
    EXPECT_GT(kept, 0) << "the link blue reads on a light theme as it is";
    // A status dot or icon needs only a graphic's 3 : 1, and is moved no further than that.
    for (const auto &[theme, palette] :
         {std::pair("light", lightDesktopPalette()), std::pair("dark", darkDesktopPalette())}) {
        for (const auto &c : colours) {
            SCOPED_TRACE(std::string(theme) + ", seen: " + c.name);
            const QColor visible = Colors::visibleColor(c.color, palette);
            EXPECT_TRUE(standsOut(visible, palette, Colors::visibleContrast));
            if (standsOut(c.color, palette, Colors::visibleContrast)) {
                EXPECT_EQ(visible, c.color);
                continue;
            }
            EXPECT_NEAR(visible.hslHueF(), c.color.hslHueF(), 0.005);
            EXPECT_FALSE(readsOn(visible, palette)) << "darkened only as far as a graphic needs";
        }
    }
    EXPECT_EQ(Colors::linkColor(lightDesktopPalette()), lightDesktopPalette().color(QPalette::Link));
    EXPECT_TRUE(readsOn(Colors::linkColor(darkDesktopPalette()), darkDesktopPalette()));
}

// A colour made of the palette follows it when the parent's palette changes, and a fixed colour
// set later is not overwritten by the rule it replaced.
TEST(Colors, ATextColourRuleFollowsTheInheritedPaletteUntilAFixedColourReplacesIt)
{
    QWidget parent;
    parent.setPalette(lightDesktopPalette());
    auto *label = new QLabel(QStringLiteral("caption"));
    (new QVBoxLayout(&parent))->addWidget(label);
    Colors::setTextColor(label, [](const QPalette &palette) { return Colors::secondaryColor(palette); });
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Colors::secondaryColor(lightDesktopPalette()));

    parent.setPalette(darkDesktopPalette());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Colors::secondaryColor(darkDesktopPalette()));
    EXPECT_EQ(label->palette().color(QPalette::Window), darkDesktopPalette().color(QPalette::Window));

    Colors::setTextColor(label, QColor(Qt::red));
    parent.setPalette(lightDesktopPalette());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
}
