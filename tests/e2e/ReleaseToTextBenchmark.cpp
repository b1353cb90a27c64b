// Prints, asserting nothing but that the text arrives: fn release -> text in another program's
// field, for cloud dictations against the speech service on 127.0.0.1, on a Wayland session
// (tools/wayland-session.sh) into an XWayland field and a native GTK field, and on the test
// services' X11 session into an X field to set beside them. Besides the whole, the program's own
// share: all of it but the wait on the speech service (from the request's body built to its
// answer received), and each step's median from the engine's timing log.

#include "WaylandDictationFixture.h"
#include "support/DictationTimeline.h"
#include "support/ProcessLoad.h"

#include <cstdio>
#include <vector>

using namespace wendle;
using namespace wendle::test;

namespace {

constexpr int kRuns = 10;

class ReleaseToTextBenchmark : public WaylandDictation {
protected:
    ReleaseToTextBenchmark() { alsoOnX11 = true; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WaylandDictation::SetUp());
        server.route("POST", "/v1/audio/transcriptions", [this](const RecordedRequest &) {
            timeline.mark("requested");
            return ScriptedReply::json(200, answer());
        });
        atRelease = [this] { timeline.start(DictationManager::shared()); };
    }

    static QByteArray session()
    {
        const QByteArray compositor = qgetenv("WENDLE_WAYLAND_COMPOSITOR");
        return compositor.isEmpty() ? QByteArrayLiteral("x11") : compositor;
    }

    // Dictates kRuns times into the focused field and prints the figures under its name.
    void measure(const char *field)
    {
        const QString loadBefore = machineLoad();
        std::vector<double> whole, own;
        std::vector<DictationTimeline::Road> roads;
        QString expected;
        for (int run = 0; run < kRuns; ++run) {
            ASSERT_NO_FATAL_FAILURE(dictate());
            expected += kText;
            ASSERT_TRUE(target->waitForText("field", expected, 10s)) << qPrintable(target->focusedText());
            timeline.mark("in the field");
            whole.push_back(timeline.at("in the field"));
            own.push_back(whole.back() - timeline.serviceWait());
            roads.push_back(timeline.road());
        }
        std::printf("[benchmark] %s, %s (load %s before, %s after):\n", session().constData(), field,
                    qPrintable(loadBefore), qPrintable(machineLoad()));
        printTimings("[benchmark]   release -> text in the field", whole, 50);
        printTimings("[benchmark]   the program's own share", own, 50);
        printRoad(roads, "[benchmark]     ");
    }

    DictationTimeline timeline;
};

TEST_F(ReleaseToTextBenchmark, CloudDictationsIntoXWaylandAndNativeFields)
{
    std::printf("\n[benchmark] cloud dictations, speech service on 127.0.0.1, %d into each field, the "
                "clipboard holding an earlier copy; the program's own share is all but the request's "
                "round trip; each step's median below\n",
                kRuns);
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    ASSERT_NO_FATAL_FAILURE(start("xcb", "field"));
    // The user copied something before: each dictation reads it and puts it back.
    ASSERT_TRUE(target->copy({{u"text/plain"_s, kEarlier.toUtf8()}}));
    ASSERT_NO_FATAL_FAILURE(measure(wayland ? "XWayland field (Qt)" : "X11 field (Qt)"));
    if (!wayland)
        return;
    ASSERT_NO_FATAL_FAILURE(focus(nativeGtkProgram(), "field"));
    ASSERT_NO_FATAL_FAILURE(measure("native Wayland field (GTK 3)"));
}

} // namespace
