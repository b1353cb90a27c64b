// Per-frame cost of the animated views and the tray glyph, as the frame timer and the orbit
// timer pay it. Prints figures; asserts nothing.

#include "status/LiquidDot.h"
#include "status/MenuBarGlyph.h"
#include "status/OrbSpinner.h"
#include "status/PulseRingPair.h"
#include "status/Theme.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace wendle;

namespace {

// Device pixel ratio of every render target: frames are painted at twice the logical size on each
// axis.
constexpr qreal ratio = 2;

// Takes the view by const reference, so temporaries built in the benchmarks below live for the
// whole loop.
void paintInto(benchmark::State &state, const TimelineView &view)
{
    QImage target(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    // Starts at 100 s and advances one 60 Hz frame per iteration, so each pass draws a different
    // phase.
    double t = 100;
    for (auto _ : state) {
        // Cleared each time so a frame's cost does not depend on the last one.
        target.fill(Qt::transparent);
        // Built inside the loop, so painter setup and teardown count toward each frame.
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        view.paintFrame(painter, t);
        t += 1.0 / 60;
    }
}

void liquidDot(benchmark::State &state)
{
    // The constructor's second argument comes from the Arg values registered below.
    paintInto(state, LiquidDot(Theme::accent(), double(state.range(0)), true));
}

void orbSpinner(benchmark::State &state)
{
    paintInto(state, OrbSpinner(Theme::violet(), double(state.range(0))));
}

void pulseRingPair(benchmark::State &state)
{
    // Measures frameImage, which returns its own image, so paintInto is not used.
    PulseRingPair pair(Theme::accent(), 2, 2.0);
    pair.resize(200, 200);
    double t = 100;
    for (auto _ : state) {
        // Keeps the returned image from being dropped as unused.
        benchmark::DoNotOptimize(pair.frameImage(t, ratio));
        t += 1.0 / 60;
    }
}

void menuBarGlyphIcon(benchmark::State &state)
{
    double angle = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MenuBarGlyph::icon(MenuBarGlyph::State::transcribing(angle), QColor(0, 0, 0)));
        // 30 degrees per call, the step the orbit test expects; the angle is never reduced here.
        angle += 30;
    }
}

} // namespace

BENCHMARK(liquidDot)->Arg(11)->Arg(81)->Unit(benchmark::kMicrosecond);
BENCHMARK(orbSpinner)->Arg(14)->Arg(114)->Unit(benchmark::kMicrosecond);
BENCHMARK(pulseRingPair)->Unit(benchmark::kMicrosecond);
BENCHMARK(menuBarGlyphIcon)->Unit(benchmark::kMicrosecond);

int main(int argc, char *argv[])
{
    // Defaults to the offscreen plugin so it runs without a display, keeping any platform the
    // caller set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
