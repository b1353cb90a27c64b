/*
 * Tests a widget that keeps a material, a blending mode and a state, paints a translucent
 * backdrop, and may ask a compositor to blur behind it. Settings change in place through apply,
 * and each test checks right after an apply, resize or hide that the appearance and the blur
 * request have followed. Painting is read back through paintedImage on the offscreen platform,
 * which offers no blur. The blur path runs against FakeCompositorBlur, whose regions map, keyed by
 * window handle, records what was asked for, and whose offered flag switches the effect on and
 * off.
 */
#include "ImageProbe.h"

#include "status/ViewImage.h"
#include "status/VisualEffectView.h"
#include "support/FakeCompositorBlur.h"

#include <gtest/gtest.h>

using namespace wendle;
using V = VisualEffectView;

TEST(VisualEffectView, KeepsAndReappliesItsSettingsInPlace)
{
    V view(V::Material::hudWindow, V::BlendingMode::behindWindow, V::State::active);
    EXPECT_EQ(int(view.material()), 13);
    EXPECT_EQ(int(view.blendingMode()), 0);
    EXPECT_EQ(int(view.state()), 1);
    const QWidget *before = &view;
    view.apply(V::Material::menu, V::BlendingMode::withinWindow, V::State::inactive);
    // apply must reconfigure the same widget rather than replace it, which the address comparison
    // checks.
    EXPECT_EQ(&view, before);
    EXPECT_EQ(view.material(), V::Material::menu);
    EXPECT_EQ(view.blendingMode(), V::BlendingMode::withinWindow);
    EXPECT_EQ(view.state(), V::State::inactive);
}

TEST(VisualEffectView, ActiveStateLooksActiveInAWindowThatIsNot)
{
    V view(V::Material::hudWindow, V::BlendingMode::behindWindow, V::State::active);
    view.show();
    // The shown view is not the active window, so only the active state can give the active look.
    // Following the window's state, or being inactive, both fall back to the inactive look.
    ASSERT_FALSE(view.isActiveWindow());
    EXPECT_TRUE(view.showsActiveAppearance());
    view.apply(V::Material::hudWindow, V::BlendingMode::behindWindow, V::State::followsWindowActiveState);
    EXPECT_FALSE(view.showsActiveAppearance());
    view.apply(V::Material::hudWindow, V::BlendingMode::behindWindow, V::State::inactive);
    EXPECT_FALSE(view.showsActiveAppearance());
}

TEST(VisualEffectView, PaintsATranslucentDarkCapsuleWithoutFakingABlur)
{
    V view(V::Material::hudWindow, V::BlendingMode::behindWindow, V::State::active);
    view.resize(200, 40);
    view.setCornerRadius(20);
    view.show();
    // The offscreen platform has no compositor to blur.
    EXPECT_FALSE(view.blursBehind());
    const QImage image =
        paintedImage(QSizeF(200, 40), 1, [&](QPainter &painter) { view.paintBackdrop(painter); });
    // Samples the middle of the 200×40 capsule. An alpha strictly between 150 and 255 means
    // translucent, and a lightness under 40 means dark.
    const QColor middle = test::colourAt(image, {100, 20});
    EXPECT_GT(middle.alpha(), 150);
    EXPECT_LT(middle.alpha(), 255);
    EXPECT_LT(middle.lightness(), 40);
    // With radius 20 on a height of 40, the ends are half circles, so (1,1) lies outside the
    // curve.
    EXPECT_EQ(test::alphaAt(image, {1, 1}), 0) << "capsule corner";
    // A real blur lets more of the background through.
    EXPECT_LT(V::fill(V::Material::hudWindow, true, true).alphaF(),
              V::fill(V::Material::hudWindow, true, false).alphaF());
}

// Where the compositor offers it, the blur lies under the material's own shape, in its
// window's coordinates, and goes when the material no longer blends with what is behind.
TEST(VisualEffectView, AsksForABlurUnderItsShapeOnlyWhereTheCompositorOffersOne)
{
    test::FakeCompositorBlur compositor;
    QWidget window;
    window.resize(240, 60);
    V view(V::Material::hudWindow, V::BlendingMode::behindWindow, V::State::active, &window);
    view.setGeometry(20, 10, 200, 40);
    view.setCornerRadius(20);
    window.show();
    ASSERT_TRUE(view.blursBehind());
    // The region is in window coordinates. The view sits at (20,10), so its centre is (120,30),
    // its rounded corner is near (21,11), and (10,30) lies left of it.
    const QRegion region = compositor.regions.at(window.windowHandle());
    EXPECT_TRUE(region.contains(QPoint(120, 30)));
    EXPECT_FALSE(region.contains(QPoint(21, 11))) << "capsule corner";
    EXPECT_FALSE(region.contains(QPoint(10, 30))) << "outside the material";

    view.apply(V::Material::hudWindow, V::BlendingMode::withinWindow, V::State::active);
    EXPECT_FALSE(view.blursBehind());
    EXPECT_TRUE(compositor.regions.empty());

    view.apply(V::Material::hudWindow, V::BlendingMode::behindWindow, V::State::active);
    EXPECT_TRUE(view.blursBehind());
    // The resize makes the view check the compositor again. The withdrawn offer must then clear
    // the recorded region.
    compositor.offered = false; // the effect turned off
    view.resize(200, 44);
    EXPECT_FALSE(view.blursBehind());
    EXPECT_TRUE(compositor.regions.empty());

    compositor.offered = true;
    view.resize(200, 40);
    EXPECT_TRUE(view.blursBehind());
    // Hiding the window must withdraw the blur request as well.
    window.hide();
    EXPECT_FALSE(view.blursBehind());
    EXPECT_TRUE(compositor.regions.empty());
}
