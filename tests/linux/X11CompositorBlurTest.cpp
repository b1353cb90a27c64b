// Against the test session's X server: a second client plays the compositor that announces the
// blur on the root window.
#include "linux/X11CompositorBlur.h"

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using namespace wendle;
using namespace Qt::StringLiterals;

namespace {

constexpr char blurAtomName[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";

// Another client on the display, as the compositor is.
class Compositor {
public:
    Compositor()
        : c_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        auto *reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(blurAtomName)), blurAtomName), nullptr);
        atom_ = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        withdraw();
    }
    ~Compositor()
    {
        withdraw();
        xcb_disconnect(c_);
    }
    bool isOpen() const { return !xcb_connection_has_error(c_) && atom_ != XCB_ATOM_NONE; }

    void announce()
    {
        const uint32_t none = 0;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom_, XCB_ATOM_CARDINAL, 32, 1, &none);
        xcb_aux_sync();
    }
    void withdraw()
    {
        xcb_delete_property(c_, root_, atom_);
        xcb_aux_sync();
    }

    // The property on a window, as the compositor reads it; nullopt when absent.
    std::optional<std::vector<uint32_t>> region(xcb_window_t window)
    {
        auto *reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, atom_, XCB_ATOM_CARDINAL, 0, 1024), nullptr);
        std::optional<std::vector<uint32_t>> values;
        if (reply && reply->type != XCB_ATOM_NONE) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            values.emplace(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

private:
    // Round trip, so the change has reached the server before the test goes on.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t *c_;
    xcb_window_t root_ = 0;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
};

// Until the X server has handled what the program sent on Qt's connection: another client's
// request may otherwise be served first.
void syncProgram()
{
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

class X11CompositorBlurTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        ASSERT_TRUE(compositor.isOpen());
    }

    Compositor compositor;
};

} // namespace

TEST_F(X11CompositorBlurTest, AvailableFollowsTheCompositorsAnnouncement)
{
    X11CompositorBlur blur;
    EXPECT_FALSE(blur.available());
    EXPECT_FALSE(blur.available()) << "asked again without a change";
    compositor.announce();
    EXPECT_TRUE(test::spinUntil([&] { return blur.available(); })) << "the announcement was never seen";
    compositor.withdraw();
    EXPECT_TRUE(test::spinUntil([&] { return !blur.available(); })) << "the withdrawal was never seen";
}

TEST_F(X11CompositorBlurTest, TheRegionIsWrittenInDevicePixelsAndCleared)
{
    X11CompositorBlur blur;
    QWindow window;
    window.resize(200, 40);
    window.create();
    const auto id = xcb_window_t(window.winId());
    const qreal ratio = window.devicePixelRatio();
    const auto px = [ratio](int v) { return qRound(v * ratio); };

    ASSERT_TRUE(blur.setRegion(&window, QRegion(10, 2, 180, 36) + QRegion(0, 10, 200, 20)));
    syncProgram();
    const auto written = compositor.region(id);
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(written->size() % 4, 0u);
    // QRegion stores the union as bands: the rectangles, not their order, are what counts.
    std::vector<QRect> rects;
    for (std::size_t i = 0; i < written->size(); i += 4)
        rects.push_back(QRect(int((*written)[i]), int((*written)[i + 1]), int((*written)[i + 2]),
                              int((*written)[i + 3])));
    QRegion readBack;
    for (const QRect &r : rects)
        readBack += r;
    EXPECT_EQ(readBack,
              QRegion(QRect(px(10), px(2), px(180), px(36))) + QRegion(QRect(0, px(10), px(200), px(20))));

    blur.clear(&window);
    syncProgram();
    EXPECT_FALSE(compositor.region(id).has_value());
}
