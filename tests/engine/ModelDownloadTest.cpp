/*
 * Tests the model manager's downloads through the shared fixture. The fixture provides a fake
 * repository that plays scripts of timed progress steps and outcomes, a fake recognizer factory
 * for the prewarm, a fake clock and a log capture. A download moves through downloading with its
 * fractions, the folder check and the record of the downloaded folder, then preparing, and ready
 * after the prewarm; subscribers are notified once for each state written. Parameterised suites
 * run this flow with progress reported on the main thread or a worker thread, over failure
 * scripts, and over the ways the platform ends after a cancel.
 */
#include "ModelManagerFixture.h"

#include <QFileInfo>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace wendle;
using namespace wendle::test;

using Script = FakeModelRepository::Script;
using Outcome = FakeModelRepository::Outcome;

// The parameter is true when the fake repository reports progress from a worker thread.
class DownloadProgressTest : public ModelManagerTest, public ::testing::WithParamInterface<bool> {};

// Progress, the folder check, the record, the prewarm and ready, one state write each, whether
// the platform reports progress on the main thread or on its own.
TEST_P(DownloadProgressTest, WritesEachStepOfTheDownloadInOrder)
{
    start();
    Script script;
    // Three 100 ms steps reach 0.25, 0.5 and 1.0, then the folder appears after a further 200 ms,
    // as layOutAfter sets.
    script.steps = {{100ms, 0.25}, {100ms, 0.5}, {100ms, 1.0}};
    script.layOutAfter = 200ms;
    script.reportFromWorkerThread = GetParam();
    repository->enqueue(script);
    // The prewarm takes 500 ms of virtual time, which holds the size in preparing.
    factory->setDelay(500ms);
    std::vector<State> seen;
    // The subscription lives to the end of the test, and each notification records base's state at
    // that moment.
    auto subscription = manager->subscribeStates([&] { seen.push_back(manager->state(base)); });

    manager->download(base);
    EXPECT_TRUE(manager->tasks().contains(base));
    // The clock moves one step at a time, so each fraction is seen and written separately.
    for (double fraction : {0.25, 0.5, 1.0}) {
        clock.advance(100ms);
        // Wait for the next step's sleep too: a report from a worker thread resumes the
        // download only after it has been applied.
        ASSERT_TRUE(spinUntil([&] {
            return manager->state(base) == State::downloading(fraction) && clock.pendingSleeps() > 0;
        }));
    }
    // The last 200 ms lays out the folder, which is checked and recorded before preparing.
    clock.advance(200ms);
    ASSERT_TRUE(spinUntil([&] { return manager->state(base) == State::preparing(); }));
    EXPECT_EQ(manager->downloadedFolders().at(base), downloadedFolder(base));
    clock.advance(500ms);

    // Six writes in all: the initial downloading(0), three progress values, preparing and ready.
    EXPECT_EQ(seen,
              (std::vector<State>{State::downloading(0), State::downloading(0.25), State::downloading(0.5),
                                  State::downloading(1.0), State::preparing(), State::ready()}));
    EXPECT_TRUE(manager->tasks().empty());

    ASSERT_EQ(repository->requests().size(), 1u);
    const ModelDownloadRequest &request = repository->requests().front();
    EXPECT_EQ(request.variant, u"openai_whisper-base"_s);
    EXPECT_EQ(request.downloadBase, root());
    EXPECT_EQ(request.repository, repository->defaultRepository());
    EXPECT_EQ(request.endpoint, repository->defaultEndpoint());
    EXPECT_FALSE(request.backgroundDownload);

    ASSERT_EQ(factory->configs().size(), 1u);
    const SpeechRecognizerConfig &config = factory->configs().front();
    EXPECT_EQ(config.modelName, u"openai_whisper-base"_s);
    EXPECT_EQ(config.modelFolder, downloadedFolder(base));
    // The prewarm asks for prewarm only, with no load and no download.
    EXPECT_EQ(config.prewarm, std::optional<bool>(true));
    EXPECT_FALSE(config.load);
    EXPECT_FALSE(config.download);
    EXPECT_TRUE(config.verbose);
    EXPECT_EQ(config.logLevel, u"info"_s);

    EXPECT_EQ(log.lines(),
              (QStringList{u"downloaded base at "_s + downloadedFolder(base), u"prewarm begin base"_s,
                           u"prewarm done base in 0.50s"_s}));
}

INSTANTIATE_TEST_SUITE_P(Reports, DownloadProgressTest, ::testing::Values(false, true), [](const auto &test) {
    return test.param ? "FromAWorkerThread" : "OnTheMainThread";
});

TEST_F(ModelManagerTest, DownloadDoesNothingForAReadySizeOrWhileItsTaskRuns)
{
    // base is placed on disk, so it is ready at start, and tiny's download hangs with no steps.
    place(u"openai_whisper-base"_s);
    start();
    repository->enqueue(FakeModelRepository::hangAfter({}));
    manager->download(tiny);
    int notifications = 0;
    // Subscribing after tiny's download starts means only the repeated calls could notify.
    auto subscription = manager->subscribeStates([&] { ++notifications; });

    manager->download(base);
    manager->download(tiny);

    // No notification and still one request, so neither repeat wrote a state or reached the
    // repository.
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(repository->requests().size(), 1u);
    EXPECT_EQ(manager->state(base), State::ready());
    EXPECT_EQ(manager->state(tiny), State::downloading(0));
}

// An empty prewarmFailure lets the prewarm succeed. folderRecorded says whether the downloaded
// folder stays recorded despite the failure.
struct FailureCase {
    const char *name;
    Script script;
    QString prewarmFailure;
    QString message;
    bool folderRecorded;
};

// Lets gtest print a case by its name.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class DownloadFailureTest : public ModelManagerTest, public ::testing::WithParamInterface<FailureCase> {};

// Nothing unchecked becomes ready: every failure leaves the size failed with a message, and a
// new download (no need to clear the failure first) starts over.
TEST_P(DownloadFailureTest, FailsWithAMessageAndCanBeDownloadedAgain)
{
    const FailureCase &c = GetParam();
    start();
    repository->enqueue(c.script);
    if (!c.prewarmFailure.isEmpty())
        factory->failNext(c.prewarmFailure);

    manager->download(small);
    // 60 s outlasts every script here, including TimeOut's 30 s step.
    clock.advance(60s);

    EXPECT_EQ(manager->state(small), State::failed(c.message));
    EXPECT_EQ(manager->downloadedFolders().contains(small), c.folderRecorded);
    EXPECT_TRUE(manager->tasks().empty());
    // The empty-folder message comes from the manager's own check, which logs no "download failed"
    // line. Every other message is the platform's and is logged once with the size.
    const bool platformFailure = c.message != u"Download produced empty folder"_s;
    EXPECT_EQ(log.startingWith(u"download failed"_s),
              platformFailure ? QStringList{u"download failed small: "_s + c.message} : QStringList{});

    // With the folder recorded, clearing the failure is enough to make the size ready.
    if (c.folderRecorded) {
        manager->clearFailure(small);
        EXPECT_EQ(manager->state(small), State::ready());
        return;
    }
    // Otherwise refresh returns the size to notDownloaded, and a one-step retry is ready once its
    // 100 ms has passed.
    manager->refresh();
    EXPECT_EQ(manager->state(small), State::notDownloaded());
    Script retry;
    retry.steps = {{100ms, 0.5}};
    repository->enqueue(retry);
    manager->download(small);
    EXPECT_EQ(manager->state(small), State::downloading(0));
    clock.advance(100ms);
    EXPECT_EQ(manager->state(small), State::ready());
}

// Lays out only the named components, and those listed in empty are laid out empty.
Script withComponents(QStringList components, QStringList empty = {})
{
    Script script;
    script.components = std::move(components);
    script.emptyComponents = std::move(empty);
    return script;
}

// Plays the given steps and then fails with the message as the platform's error.
Script failingAfter(std::vector<FakeModelRepository::Step> steps, QString message)
{
    Script script;
    script.steps = std::move(steps);
    script.outcome = Outcome::fail;
    script.failure = std::move(message);
    return script;
}

// MissingComponent lays out only two components and EmptyComponent all of them with one empty, so
// both fail the manager's check. In PrewarmFails the default script succeeds and only the prewarm
// fails, so the folder stays recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailureTest,
    ::testing::Values(
        FailureCase{"TimeOut",
                    failingAfter({{100ms, 0.3}, {30s, 0.3}}, u"The request timed out."_s),
                    {},
                    u"The request timed out."_s,
                    false},
        FailureCase{"BadHash",
                    failingAfter({{100ms, 1.0}}, u"ggml-small.bin does not match its SHA-256."_s),
                    {},
                    u"ggml-small.bin does not match its SHA-256."_s,
                    false},
        FailureCase{"MissingComponent",
                    withComponents({u"AudioEncoder.mlmodelc"_s, u"MelSpectrogram.mlmodelc"_s}),
                    {},
                    u"Download produced empty folder"_s,
                    false},
        FailureCase{"EmptyComponent",
                    withComponents(ModelManager::componentNames(), {u"AudioEncoder.mlmodelc"_s}),
                    {},
                    u"Download produced empty folder"_s,
                    false},
        FailureCase{"PrewarmFails", Script{}, u"Unsupported model layout."_s, u"Unsupported model layout."_s,
                    true}),
    [](const auto &test) { return std::string(test.param.name); });

// An empty parameter means the platform ends with its cancellation; otherwise it ends with that
// error.
class DownloadCancelTest : public ModelManagerTest, public ::testing::WithParamInterface<QString> {};

// A cancel rests the size at once, and however the platform then ends (the cancellation, or
// another error it raises because of it), no failure follows.
TEST_P(DownloadCancelTest, CancelRestsTheSizeWithoutAFailure)
{
    start();
    // One step to 0.3, then the script hangs until it is cancelled.
    Script script = FakeModelRepository::hangAfter({{100ms, 0.3}});
    script.failureWhenCancelled = GetParam();
    repository->enqueue(script);
    manager->download(base);
    clock.advance(100ms);
    ASSERT_EQ(manager->state(base), State::downloading(0.3));

    // The cancel resets the state and drops the task at once, without waiting for the platform.
    manager->cancelDownload(base);
    EXPECT_EQ(manager->state(base), State::notDownloaded());
    EXPECT_TRUE(manager->tasks().empty());

    // Draining lets the platform's ending arrive. Neither kind of ending writes a failure or
    // reaches the factory.
    drainEvents();
    EXPECT_EQ(manager->state(base), State::notDownloaded());
    EXPECT_TRUE(log.startingWith(u"download failed"_s).isEmpty());
    EXPECT_EQ(factory->createCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(PlatformEnds, DownloadCancelTest,
                         ::testing::Values(QString(), u"The network connection was lost."_s),
                         [](const auto &test) {
                             return test.param.isEmpty() ? "WithCancellation" : "WithAnotherError";
                         });

TEST_F(ModelManagerTest, PreparingIgnoresLateProgressAndACancelLeavesItReady)
{
    start();
    factory->setDelay(500ms);
    manager->download(base);
    // The 500 ms prewarm holds the size in preparing while the late report and the cancel arrive.
    ASSERT_TRUE(spinUntil([&] { return manager->state(base) == State::preparing(); }));

    // A late report on the request changes nothing once the size is preparing.
    repository->requests().front().progress(0.7);
    drainEvents();
    EXPECT_EQ(manager->state(base), State::preparing());

    // The folder is already recorded, so a cancel while preparing leaves the size ready, and the
    // prewarm's end keeps it ready.
    manager->cancelDownload(base);
    EXPECT_EQ(manager->state(base), State::ready());
    clock.advance(500ms);
    EXPECT_EQ(manager->state(base), State::ready());
    EXPECT_TRUE(manager->tasks().empty());
}

// Two quick clicks: the cancelled task's closing steps and late reports must leave the new
// download's state and task alone.
TEST_F(ModelManagerTest, CancelThenRestartKeepsTheNewTask)
{
    start();
    // The first request hangs, and the second reaches 0.5 after 200 ms.
    repository->enqueue(FakeModelRepository::hangAfter({}));
    Script second;
    second.steps = {{200ms, 0.5}};
    repository->enqueue(second);

    manager->download(base);
    clock.advance(50ms);
    // The cancel and the new download come in the same turn, before the cancelled task's closing
    // steps run.
    manager->cancelDownload(base);
    manager->download(base);
    drainEvents();

    EXPECT_EQ(manager->state(base), State::downloading(0));
    EXPECT_TRUE(manager->tasks().contains(base));
    // A report from the first, cancelled request must not touch the new download's state.
    repository->requests().front().progress(0.9);
    drainEvents();
    EXPECT_EQ(manager->state(base), State::downloading(0));

    // 200 ms ends the second script: the size is ready, its task is gone, and two requests were
    // made in all.
    clock.advance(200ms);
    EXPECT_EQ(manager->state(base), State::ready());
    EXPECT_TRUE(manager->tasks().empty());
    EXPECT_EQ(repository->requests().size(), 2u);
}
