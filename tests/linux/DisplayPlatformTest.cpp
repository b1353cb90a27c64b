#include "linux/DisplayPlatform.h"
#include "linux/XcbSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/socket.h>

using namespace wendle;

namespace {

struct PlatformCase {
    const char *name;
    DisplayEnvironment environment;
    QByteArray platform;
    bool starts;
};

void PrintTo(const PlatformCase &c, std::ostream *out)
{
    *out << c.name;
}

class DisplayPlatformChoiceTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(DisplayPlatformChoiceTest, PicksTheXcbPlatformWhereverAnXServerRuns)
{
    const PlatformCase &c = GetParam();
    const DisplayPlatformChoice choice = chooseDisplayPlatform(c.environment);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.problem.isEmpty(), c.starts) << qPrintable(choice.problem);
    EXPECT_NE(choice.reason.isEmpty(), c.starts) << "a start says why it runs where it does";
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DisplayPlatformChoiceTest,
    ::testing::Values(
        PlatformCase{"X11Session", {{}, ":0", {}, "x11"}, "xcb", true},
        // Qt would take its Wayland plugin here when qt6-wayland is installed.
        PlatformCase{"WaylandWithXWayland", {{}, ":1", "wayland-0", "wayland"}, "xcb", true},
        PlatformCase{"WaylandDisplayWithoutSessionType", {{}, ":1", "wayland-0", {}}, "xcb", true},
        PlatformCase{"WaylandWithoutXWayland", {{}, {}, "wayland-0", "wayland"}, {}, false},
        PlatformCase{"WaylandSessionTypeAlone", {{}, {}, {}, "wayland"}, {}, false},
        PlatformCase{"NoDisplayAtAll", {{}, {}, {}, "tty"}, {}, false},
        // The user's own choice stands, even one that cannot show the pill as it should.
        PlatformCase{"UsersChoiceOnWayland", {"wayland", ":1", "wayland-0", "wayland"}, {}, true},
        PlatformCase{"UsersChoiceWithoutDisplay", {"offscreen", {}, {}, {}}, {}, true}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(DisplayPlatformChoice, ProblemOnWaylandNamesXWaylandAndDisplay)
{
    const QString problem = chooseDisplayPlatform({{}, {}, "wayland-0", "wayland"}).problem;
    EXPECT_TRUE(problem.contains(u"XWayland"));
    EXPECT_TRUE(problem.contains(u"DISPLAY"));
}

// The connection the program paints over, as it starts (the test program starts the same way):
// it holds a few frames of a 2x window's pixels before libxcb waits for the X server to read.
TEST(DisplaySendBuffer, TheXConnectionHoldsWhatTheKernelAllowsOfTheSizeAskedFor)
{
    xcb_connection_t *connection = xcb::Display::ofApplication().connection;
    if (!connection)
        GTEST_SKIP() << "not on an X server";
    int size = 0;
    socklen_t length = sizeof size;
    ASSERT_EQ(getsockopt(xcb_get_file_descriptor(connection), SOL_SOCKET, SO_SNDBUF, &size, &length), 0);
    QFile limit(QStringLiteral("/proc/sys/net/core/wmem_max"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int allowed = std::min(displaySendBufferBytes, limit.readAll().trimmed().toInt());
    // The kernel keeps twice what it was asked for.
    EXPECT_GE(size, 2 * allowed);
}

} // namespace
