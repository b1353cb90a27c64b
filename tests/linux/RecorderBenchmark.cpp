// Figures of the microphone recorder on the test services' sound server, printed, never
// asserted: how long the capture stream takes to deliver its first buffer, how long stop()
// holds the main thread while it flushes and finishes the file, and the CPU time that capture
// plus encoding cost per second recorded.
#include "linux/PulseRecorder.h"

#include "support/ProcessLoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using namespace wendle;
using namespace wendle::test;

TEST(RecorderBenchmark, StartStopAndCpuPerRecordedSecond)
{
    QTemporaryDir dir;
    PulseRecorder recorder;
    std::vector<double> firstBuffer;
    std::vector<double> stopping;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Without a capture stream there is nothing to measure: the run says so rather than
        // pass with no figures.
        try {
            if (!recorder.start(dir.filePath(QStringLiteral("run-%1.m4a").arg(run))))
                GTEST_SKIP() << "no capture stream: the sound server's capture source could not be opened";
        } catch (const CaptureUnavailableError &error) {
            GTEST_SKIP() << "no capture stream: " << qPrintable(error.errorDescription());
        }
        test::spinUntil([&] { return recorder.capturedFrames() > 0; });
        firstBuffer.push_back(double(timer.nsecsElapsed()) / 1e6);
        idle(1s);
        timer.restart();
        recorder.stop();
        stopping.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    const auto seconds = 10s;
    const double cpuBefore = processCpuSeconds();
    recorder.start(dir.filePath(QStringLiteral("long.m4a")));
    idle(seconds);
    recorder.stop();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double recorded = double(recorder.capturedFrames()) / 16000.0;

    std::printf("recorder benchmark (5 runs)\n");
    std::printf("  start to first captured buffer: median %.1f ms, max %.1f ms\n", median(firstBuffer),
                *std::max_element(firstBuffer.begin(), firstBuffer.end()));
    std::printf("  stop (flush and finish the file): median %.2f ms, max %.2f ms\n", median(stopping),
                *std::max_element(stopping.begin(), stopping.end()));
    std::printf("  CPU for capture and encoding: %.2f ms per recorded second (%.1f s recorded, %.3f s CPU)\n",
                recorded > 0 ? cpu * 1000.0 / recorded : 0.0, recorded, cpu);
}
