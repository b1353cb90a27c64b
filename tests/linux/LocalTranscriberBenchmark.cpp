// Prints, never asserts: LocalTranscriber.transcribe against whisper.cpp's own command-line
// tool (built from the same source and flags) on the same speech and the same random-weight
// base-sized model; the model load time; the peak memory of both.

#include "engine/LocalTranscriber.h"

#include "linux/WhisperRecognizer.h"

#include "support/ProcessLoad.h"
#include "support/TestSupport.h"
#include "support/WhisperFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <whisper.h>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

using namespace wendle;
using test::median;

namespace {

constexpr int runs = 3;
constexpr int loadRuns = 7;

double peakMegabytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// whisper-cli's own "<name> time = X ms" figure.
double cliFigure(const QString &output, const QString &name)
{
    const QRegularExpression re(name + QStringLiteral(R"(\s+time\s*=\s*([0-9.]+)\s*ms)"));
    const auto match = re.match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

QString layOutBaseModel(const QTemporaryDir &root)
{
    const QString folder = QDir(root.path()).filePath(QStringLiteral("openai_whisper-base"));
    ModelLayout::layOut(test::baseModelFile(), folder);
    return folder;
}

SpeechRecognizerConfig loadConfig(const QString &folder)
{
    SpeechRecognizerConfig config;
    config.modelName = QStringLiteral("openai_whisper-base");
    config.modelFolder = folder;
    config.load = true;
    return config;
}

} // namespace

// whisper-cli's "load time" leaves out the context's state (its buffers, sized by building the
// graphs), which our load includes: the like-for-like reference is whisper-cli's own loading
// call, timed in this process on the same file. The two alternate, so a change in the
// machine's load falls on both.
TEST(LocalTranscriberBenchmark, ModelLoadAgainstWhisperCppsOwnLoader)
{
    QTemporaryDir root;
    const QString folder = layOutBaseModel(root);
    const QByteArray ggml = QFile::encodeName(test::baseModelFile());
    // CPU time beside the wall clock: on a busy machine it varies far less.
    std::vector<double> ours, reference, oursCpu, referenceCpu;
    for (int i = 0; i < 2 * loadRuns + 2; ++i) {
        const double cpuBefore = test::processCpuSeconds() * 1e3;
        QElapsedTimer timer;
        timer.start();
        if (i % 2 == 0) {
            test::await(WhisperRecognizerFactory().create(loadConfig(folder)));
        } else {
            whisper_context *context =
                whisper_init_from_file_with_params(ggml.constData(), whisper_context_default_params());
            ASSERT_NE(context, nullptr);
            whisper_free(context);
        }
        if (i >= 2) { // the first of each warms the page cache
            (i % 2 == 0 ? ours : reference).push_back(double(timer.nsecsElapsed()) / 1e6);
            (i % 2 == 0 ? oursCpu : referenceCpu).push_back(test::processCpuSeconds() * 1e3 - cpuBefore);
        }
    }
    std::printf(
        "\n[bench] base-sized random model load, %d runs each, median: ours %.0f ms (checked components, "
        "streamed)   whisper-cli's loading call %.0f ms   ratio %.3f (goal: within 1.10)\n",
        loadRuns, median(ours), median(reference), median(ours) / median(reference));
    std::printf(
        "[bench]   CPU time, median: ours %.0f ms   whisper-cli's loading call %.0f ms   ratio %.3f\n",
        median(oursCpu), median(referenceCpu), median(oursCpu) / median(referenceCpu));
    std::fflush(stdout);
}

TEST(LocalTranscriberBenchmark, AgainstWhisperCliOnTheSameAudioAndModel)
{
    QTemporaryDir root;
    const QString folder = layOutBaseModel(root);

    // The tool reads WAV, not AAC: it gets the same recording decoded beforehand, so its figure
    // leaves out the few milliseconds of AAC decoding that ours includes.
    const QString wav = root.filePath(QStringLiteral("speech.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                                 test::speechM4a(), QStringLiteral("-ar"), QStringLiteral("16000"),
                                 QStringLiteral("-ac"), QStringLiteral("1"), wav}),
              0);

    std::vector<double> loads;
    std::shared_ptr<SpeechRecognizer> recognizer;
    for (int i = 0; i < runs; ++i) {
        recognizer.reset();
        QElapsedTimer timer;
        timer.start();
        recognizer = test::await(WhisperRecognizerFactory().create(loadConfig(folder)));
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    LocalTranscriber transcriber(recognizer, QStringLiteral("en"));
    const QUrl audio = QUrl::fromLocalFile(test::speechM4a());
    test::await(transcriber.transcribe(audio)); // warm-up
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        test::await(transcriber.transcribe(audio));
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double ourPeak = peakMegabytes(RUSAGE_SELF);

    // The tool with the transcriber's options: greedy, best of 5, temperature 0 + 0.2 steps,
    // thresholds 2.4 / -1.0 / 0.6 (its defaults), no timestamps, English.
    const QStringList arguments{
        QStringLiteral("-m"), test::baseModelFile(),  QStringLiteral("-f"),  wav,
        QStringLiteral("-l"), QStringLiteral("en"),   QStringLiteral("-nt"), QStringLiteral("-bs"),
        QStringLiteral("1"),  QStringLiteral("-bo"),  QStringLiteral("5"),   QStringLiteral("-tp"),
        QStringLiteral("0"),  QStringLiteral("-tpi"), QStringLiteral("0.2")};
    std::vector<double> cli, cliInference, cliLoads;
    for (int i = 0; i < runs + 1; ++i) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(WENDLE_WHISPER_CLI), arguments);
        ASSERT_TRUE(tool.waitForFinished(600000));
        const QString output = QString::fromUtf8(tool.readAll());
        const double total = cliFigure(output, QStringLiteral("total")),
                     load = cliFigure(output, QStringLiteral("load"));
        ASSERT_GT(total, 0.0) << qPrintable(output);
        if (i == 0)
            continue; // warm-up, as for ours
        cli.push_back(total - load);
        cliLoads.push_back(load);
        // The inference alone: "total - load" also holds the state's set-up and the WAV read.
        double inference = 0;
        for (const char *step : {"mel", "sample", "encode", "decode", "batchd", "prompt"})
            inference += std::max(0.0, cliFigure(output, QLatin1StringView(step)));
        cliInference.push_back(inference);
    }
    const double cliPeak = peakMegabytes(RUSAGE_CHILDREN);

    std::printf("\n[bench] base-sized random model, %d runs, median\n", runs);
    std::printf(
        "[bench] model load:   ours %.0f ms (with the state)   whisper-cli's load figure %.0f ms (without "
        "the state; see ModelLoadAgainstWhisperCppsOwnLoader)\n",
        median(loads), median(cliLoads));
    std::printf(
        "[bench] transcribe:   ours %.0f ms (AAC decode + inference)   whisper-cli %.0f ms (total - load: "
        "state, WAV read, inference)   whisper-cli's inference steps %.0f ms\n",
        median(ours), median(cli), median(cliInference));
    std::printf("[bench] ratio ours / whisper-cli total - load: %.3f   ours / its inference steps: %.3f "
                "(goal: within 1.00)\n",
                median(ours) / median(cli), median(ours) / median(cliInference));
    std::printf("[bench] peak memory:  ours %.0f MB (whole test process)   whisper-cli %.0f MB\n", ourPeak,
                cliPeak);
    std::fflush(stdout);
}
