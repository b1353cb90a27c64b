#include "engine/DictationManager.h"
#include "engine/FocusPaster.h"
#include "engine/ModelManager.h"
#include "engine/RecordingService.h"
#include "engine/Settings.h"
#include "support/DictationFixture.h"
#include "support/FakeFocusInspector.h"
#include "support/FakeKeyPoster.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;

// Each case leaves work suspended at one kind of wait and then destroys the object whose state
// that work writes. No event loop runs between the destruction and the first check, as at the
// end of the program: a task that ends with its owner has finished by then. A wait that cannot
// be cancelled (a prompt, a model loading on a worker) ends later; the task must then finish
// without touching the owner, which the sanitizer build reports as a use after free.
namespace {

struct Outcome {
    bool finished = false;
    bool cancelled = false;
};

// Runs the awaited call as a task of its own, noting how it ended.
template <typename Call>
TaskHandle follow(Outcome &outcome, Call call)
{
    return spawnTask([&outcome, call](CancellationToken) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto running = call();
            co_await std::move(running);
        } catch (const CancellationError &) {
            outcome.cancelled = true;
        } catch (...) {}
        outcome.finished = true;
    });
}

} // namespace

TEST(DictationOwner, DictationsEndWhenTheManagerGoes)
{
    using Fakes = DictationFakes;
    struct Case {
        const char *name;
        std::function<void(Fakes &)> arrange;
        std::function<QCoro::Task<void>(DictationManager &)> call;
        // Whether the wait itself ends with the manager, or only later, by afterwards.
        bool endsWithManager;
        std::function<void(Fakes &)> afterwards;
    };
    auto holdPrompt = [](Fakes &f) {
        f.permission->setStatus(MicrophonePermission::Status::undetermined);
        f.permission->setHoldRequests(true);
    };
    auto answerPrompt = [](Fakes &f) { f.permission->answerPendingRequests(true); };
    auto start = [](DictationManager &m) { return m.startRecording(); };
    auto release = [](DictationManager &m) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto stopping = m.stopAndTranscribe();
        (void)co_await std::move(stopping);
    };
    auto retry = [](DictationManager &m) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto retrying = m.retryLast();
        (void)co_await std::move(retrying);
    };
    auto useCloud = [](Fakes &f) {
        f.saveApiKey(QStringLiteral("sk-test"));
        f.defaults->set(Settings::transcriptionMode.key(), QStringLiteral("onlineOnly"));
    };
    auto useDevice = [](Fakes &f) {
        f.defaults->set(Settings::transcriptionMode.key(), QStringLiteral("localOnly"));
        f.setLocalModelReady(true);
    };
    auto nothing = [](Fakes &) {};
    const Case cases[] = {
        {"start waiting for the microphone answer", holdPrompt, start, false, answerPrompt},
        {"release waiting for that start",
         [&](Fakes &f) {
             holdPrompt(f);
             // The start that the release waits for; it ends when the prompt is answered.
             spawnTask([&f](CancellationToken) -> QCoro::Task<void> {
                 try {
                     // Named (GCC 12, see Task.h).
                     auto starting = f.manager->startRecording();
                     co_await std::move(starting);
                 } catch (...) {}
             });
         },
         release, true, answerPrompt},
        {"cloud transcription",
         [&](Fakes &f) {
             useCloud(f);
             f.cloud.delay = 5s;
             f.record();
         },
         release, true, nothing},
        {"retry of a failed transcription",
         [&](Fakes &f) {
             useCloud(f);
             f.cloud.failWith(GenericError(QStringLiteral("refused")));
             f.record();
             EXPECT_THROW(test::await(f.manager->stopAndTranscribe()), GenericError);
             f.cloud.failure = nullptr;
             f.cloud.delay = 5s;
         },
         retry, true, nothing},
        {"on-device model loading",
         [&](Fakes &f) {
             useDevice(f);
             f.recognizers->setDelay(5s);
             f.record();
         },
         release, false, [](Fakes &f) { f.clock.advance(5s); }},
        {"on-device transcription",
         [&](Fakes &f) {
             useDevice(f);
             f.local.delay = 5s;
             f.record();
         },
         release, true, nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fakes f;
        c.arrange(f);
        Outcome outcome;
        const TaskHandle task = follow(outcome, [&f, &c] { return c.call(*f.manager); });
        f.settleKeyring();
        ASSERT_FALSE(outcome.finished) << "the case leaves the work waiting";
        f.manager.reset();
        EXPECT_EQ(outcome.finished, c.endsWithManager);
        c.afterwards(f);
        test::drainEvents();
        EXPECT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.cancelled) << "the work ends as cancelled, storing nothing";
        EXPECT_TRUE(task.isFinished());
    }
}

namespace {
class DictationOwnerTest : public DictationFixture {};
} // namespace

TEST_F(DictationOwnerTest, TheServicesTimersAndDownloadsEndWithTheirOwners)
{
    // The meter's timer.
    record();
    ASSERT_GT(clock.unfinishedSleeps(), 0);
    recordingService.reset();
    EXPECT_EQ(clock.unfinishedSleeps(), 0);

    // A download that waits for the hub.
    repository->enqueue(FakeModelRepository::hangAfter({}));
    models->download(LocalWhisperModel::base);
    ASSERT_TRUE(models->state(LocalWhisperModel::base).isDownloading());
    const TaskHandle download = models->tasks().at(LocalWhisperModel::base);
    // Another cancelled just before: its resume still waits for the event loop, and the
    // manager no longer lists it.
    repository->enqueue(FakeModelRepository::hangAfter({}));
    models->download(LocalWhisperModel::small);
    const TaskHandle cancelled = models->tasks().at(LocalWhisperModel::small);
    models->cancelDownload(LocalWhisperModel::small);
    ASSERT_FALSE(cancelled.isFinished());
    models.reset();
    EXPECT_TRUE(download.isFinished());
    EXPECT_TRUE(cancelled.isFinished());
}

TEST(FocusPasterOwner, ARestoreStillWaitingPutsTheClipboardBackWhenThePasterGoes)
{
    FakeClock clock;
    auto pasteboard = std::make_shared<FakePasteboard>();
    auto inspector = std::make_shared<FakeFocusInspector>();
    pasteboard->writeText(QStringLiteral("the user's own"));
    auto paster = std::make_unique<FocusPaster>(pasteboard, inspector, std::make_shared<FakeKeyPoster>());
    ASSERT_TRUE(await(paster->deliver(QStringLiteral("dictated"), true)).isPasted());
    ASSERT_EQ(clock.unfinishedSleeps(), 1);
    paster.reset();
    EXPECT_EQ(clock.unfinishedSleeps(), 0);
    EXPECT_EQ(pasteboard->text(), QStringLiteral("the user's own"));
}

TEST(FocusPasterOwner, ADeliveryWaitingForAProgramToPublishEndsWhenThePasterGoes)
{
    FakeClock clock;
    auto pasteboard = std::make_shared<FakePasteboard>();
    auto inspector = std::make_shared<FakeFocusInspector>();
    inspector->focus.reset();
    inspector->activeWindow = std::make_shared<FakeFocusInspector::FakeElement>(true, true);
    inspector->publishes = true;
    inspector->holdsPublishing = true;
    auto keys = std::make_shared<FakeKeyPoster>();
    auto paster = std::make_unique<FocusPaster>(pasteboard, inspector, keys);
    Outcome outcome;
    follow(outcome, [&] {
        return [](FocusPaster &p) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto delivering = p.deliver(QStringLiteral("dictated"), true);
            co_await std::move(delivering);
        }(*paster);
    });
    ASSERT_EQ(inspector->waitedFor, FocusPaster::publishingWait);
    ASSERT_FALSE(outcome.finished);
    paster.reset();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(keys->posts, 0);
}
