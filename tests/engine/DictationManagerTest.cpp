/*
 * Tests how DictationManager picks cloud or on-device transcription and how a whole hold runs:
 * start, silence gate, delivery, failure, retry of a kept recording, cancellation, the upload
 * limit and the removal of kept audio at quit. Most tests drive the manager through
 * DictationFixture's fakes, await its coroutines with test::await, and move time with the fake
 * clock. Presses and releases that overlap are modelled by spawning tasks and inspecting state
 * while the transcription is held back by an engine delay. The last test runs over a settings file
 * on disk to show that hand edits survive a history save and take effect.
 */
#include "engine/DictationManager.h"
#include "core/Logging.h"
#include "core/NetworkError.h"
#include "engine/AppSettings.h"
#include "engine/KeychainService.h"
#include "engine/LocalTranscriberError.h"
#include "engine/ModelManager.h"
#include "engine/NetworkMonitor.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/RecordingError.h"
#include "engine/RecordingService.h"
#include "engine/Settings.h"
#include "engine/TranscriptionClient.h"
#include "engine/TranscriptionError.h"
#include "engine/WendleError.h"
#include "support/DictationFixture.h"
#include "support/FakeOpenAIHost.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <functional>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// True only when the error holds an E with that case; a null error or one of another type gives
// false.
template <typename E>
bool isCase(const ErrorPtr &error, typename E::Case c)
{
    // errorAs gives null when the error is not an E, which the next line turns into false.
    const E *e = errorAs<E>(error);
    return e && e->errorCase() == c;
}

// What one run of the engine choice did: the engine that answered, or the error it threw, and
// which transcribers were asked.
struct Choice {
    // Empty when the transcription threw.
    std::optional<RecentTranscriptEngine> engine;
    ErrorPtr error;
    // Taken from the files each engine was handed, so it counts only calls that reached that
    // transcriber.
    int cloudCalls = 0;
    int localCalls = 0;
};

class EngineChoiceTest : public DictationFixture {
protected:
    // Calls runTranscription directly on the fixture's file, so no recording is made; a success
    // must carry the text of the engine it names, and any throw is caught into error for the
    // table.
    Choice choose(TranscriptionMode mode)
    {
        Choice choice;
        try {
            const auto outcome = test::await(manager->runTranscription(recordingFile(), mode, std::nullopt));
            choice.engine = outcome.engine;
            EXPECT_EQ(outcome.text,
                      outcome.engine == RecentTranscriptEngine::local ? local.text : cloud.text);
        } catch (...) {
            choice.error = currentError();
        }
        choice.cloudCalls = int(cloud.files.size());
        choice.localCalls = int(local.files.size());
        return choice;
    }
};

TEST_F(EngineChoiceTest, DecisionTableAndFallback)
{
    // none deletes the key, empty saves an empty string and stored saves a real one.
    enum Key {
        none,
        empty,
        stored
    };
    enum Expect {
        cloudEngine,
        localEngine,
        noKey,
        notReady,
        cloudError,
        localError
    };
    // One setting of every input the choice depends on, with the outcome expected from it.
    struct Row {
        const char *name;
        TranscriptionMode mode;
        bool online;
        Key key;
        bool ready;
        bool cloudFails;
        bool localFails;
        Expect expect;
    };
    using M = TranscriptionMode;
    // For example the row "auto online, no key, ready" has no key to send, so it expects the
    // device engine and no cloud call.
    const Row rows[] = {
        {"auto offline, ready: on device, no request", M::auto_, false, stored, true, false, false,
         localEngine},
        {"auto offline, not ready, key", M::auto_, false, stored, false, false, false, notReady},
        {"auto offline, not ready, no key", M::auto_, false, none, false, false, false, notReady},
        {"auto online, key, not ready: cloud", M::auto_, true, stored, false, false, false, cloudEngine},
        {"auto online, key, ready: cloud", M::auto_, true, stored, true, false, false, cloudEngine},
        {"auto online, no key, ready: on device", M::auto_, true, none, true, false, false, localEngine},
        {"auto online, no key, not ready", M::auto_, true, none, false, false, false, noKey},
        {"auto online, empty key counts as none", M::auto_, true, empty, false, false, false, noKey},
        {"onlineOnly while offline still asks the cloud", M::onlineOnly, false, stored, false, false, false,
         cloudEngine},
        {"onlineOnly without a key, even when ready", M::onlineOnly, true, none, true, false, false, noKey},
        {"onlineOnly with an empty key", M::onlineOnly, true, empty, true, false, false, noKey},
        {"localOnly ignores the key", M::localOnly, true, stored, true, false, false, localEngine},
        {"localOnly not ready", M::localOnly, true, stored, false, false, false, notReady},
        // Fallback rows.
        {"auto: cloud fails, ready: on device answers", M::auto_, true, stored, true, true, false,
         localEngine},
        {"auto: cloud fails, not ready: cloud error", M::auto_, true, stored, false, true, false, cloudError},
        {"auto: both fail: the on-device error", M::auto_, true, stored, true, true, true, localError},
        {"onlineOnly: cloud fails, ready: no fallback", M::onlineOnly, true, stored, true, true, false,
         cloudError},
    };
    // Key, network and model state carry over from the previous row, so each row sets every one of
    // them again.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the failures the last row may have scripted.
        resetEngines();
        setOnline(row.online);
        if (row.key == none)
            removeApiKey();
        else
            saveApiKey(row.key == empty ? QString() : QStringLiteral("sk-test"));
        setLocalModelReady(row.ready);
        if (row.cloudFails)
            cloud.failWith(GenericError(QStringLiteral("invalid key")));
        if (row.localFails)
            local.failWith(LocalTranscriberError::modelLoadFailed(QStringLiteral("broken")));

        const Choice choice = choose(row.mode);
        // Each expected outcome also checks which transcribers were called, so a right answer
        // reached by the wrong path still fails.
        switch (row.expect) {
        case cloudEngine:
            EXPECT_EQ(choice.engine, RecentTranscriptEngine::openAI);
            EXPECT_EQ(choice.localCalls, 0);
            break;
        case localEngine:
            EXPECT_EQ(choice.engine, RecentTranscriptEngine::local);
            // A cloud failure in auto mode leaves one cloud call before the device answered: the
            // fallback path.
            EXPECT_EQ(choice.cloudCalls, row.cloudFails ? 1 : 0);
            break;
        case noKey:
            // A missing or empty key is refused before any transcriber is asked.
            EXPECT_TRUE(isCase<WendleError>(choice.error, WendleError::Case::noAPIKey));
            EXPECT_EQ(choice.cloudCalls + choice.localCalls, 0);
            break;
        case notReady:
            EXPECT_TRUE(
                isCase<LocalTranscriberError>(choice.error, LocalTranscriberError::Case::modelNotReady));
            EXPECT_EQ(choice.cloudCalls + choice.localCalls, 0);
            break;
        case cloudError:
            // The cloud error is a GenericError with no case, so it is matched by its description.
            ASSERT_TRUE(choice.error);
            EXPECT_EQ(choice.error->errorDescription(), u"invalid key");
            EXPECT_EQ(choice.localCalls, 0);
            break;
        case localError:
            EXPECT_TRUE(
                isCase<LocalTranscriberError>(choice.error, LocalTranscriberError::Case::modelLoadFailed));
            // Both failed: the cloud was tried once, and the error reported is the device's, not
            // the cloud's.
            EXPECT_EQ(choice.cloudCalls, 1);
            break;
        }
    }
}

TEST_F(EngineChoiceTest, HintGoesToTheCloudOnlyAndLanguageToBoth)
{
    saveApiKey(QStringLiteral("sk-test"));
    setLocalModelReady(true);
    // The hint has spaces and a newline around it; the prompt sent is the trimmed text.
    defaults->set(Settings::vocabularyHint.key(), QStringLiteral("  Wendle, Quorvel \n"));
    defaults->set(Settings::transcriptionModel.key(), QStringLiteral("gpt-4o-transcribe"));

    // onlineOnly with language de: one cloud request carries the key, the model chosen in the
    // settings, the language and the hint.
    test::await(
        manager->runTranscription(recordingFile(), TranscriptionMode::onlineOnly, QStringLiteral("de")));
    ASSERT_EQ(cloudRequests.size(), 1u);
    EXPECT_EQ(cloudRequests[0].apiKey, u"sk-test");
    EXPECT_EQ(cloudRequests[0].model, u"gpt-4o-transcribe");
    EXPECT_EQ(cloudRequests[0].language, QStringLiteral("de"));
    EXPECT_EQ(cloudRequests[0].prompt, QStringLiteral("Wendle, Quorvel"));

    // The local factory takes no prompt, so only the language reaches the device engine.
    test::await(
        manager->runTranscription(recordingFile(), TranscriptionMode::localOnly, QStringLiteral("fr")));
    ASSERT_EQ(localLanguages.size(), 1u);
    EXPECT_EQ(localLanguages[0], QStringLiteral("fr"));
}

// The connection is prepared at the start exactly when the choice at the release may ask the
// cloud; the key itself stays in the keyring until the release.
TEST_F(EngineChoiceTest, RecordingStartPreparesTheConnectionOnlyWhenTheCloudMayAnswer)
{
    // auto prepares only online with a key, onlineOnly with a key even offline, and localOnly
    // never.
    const struct {
        const char *name;
        const char *mode;
        bool online;
        bool key;
        bool prepared;
    } rows[] = {
        {"auto, online, key", "auto", true, true, true},
        {"auto, offline", "auto", false, true, false},
        {"auto, no key", "auto", true, false, false},
        {"onlineOnly while offline", "onlineOnly", false, true, true},
        {"onlineOnly, no key", "onlineOnly", true, false, false},
        {"localOnly, key", "localOnly", true, true, false},
    };
    // The model is ready in every row, so it plays no part in which rows prepare.
    setLocalModelReady(true);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        setOnline(row.online);
        if (row.key)
            saveApiKey(QStringLiteral("sk-test"));
        else
            removeApiKey();
        defaults->set(Settings::transcriptionMode.key(), QString::fromLatin1(row.mode));
        // Both counters restart per row so each row's counts are its own.
        cloudConnectionsPrepared = 0;
        secrets.reads = 0;
        test::await(manager->startRecording());
        EXPECT_EQ(cloudConnectionsPrepared, row.prepared ? 1 : 0);
        EXPECT_EQ(secrets.reads, 0) << "no key is read before the release";
        // Cancelling returns the manager to idle before the next row starts.
        manager->cancelRecording();
    }
}

// Every test starts with a key stored and onlineOnly mode, so the cloud engine answers unless a
// test changes that.
class DictationManagerTest : public DictationFixture {
protected:
    void SetUp() override
    {
        DictationFixture::SetUp();
        saveApiKey(QStringLiteral("sk-test"));
        defaults->set(Settings::transcriptionMode.key(), QStringLiteral("onlineOnly"));
    }

    // One hold: start, speak at peak for a while, release.
    QString dictate(float peak)
    {
        test::await(manager->startRecording());
        return dictateRelease(peak);
    }
    // The rest of a hold that has started.
    QString dictateRelease(float peak)
    {
        // The peak decides the silence gate, and the 300 ms advance is how long the hold lasts on
        // the fake clock.
        recorder->setSteadyPeak(peak);
        clock.advance(300ms);
        return test::await(manager->stopAndTranscribe());
    }

    // Filled by state observers in the order the changes were announced.
    std::vector<DictationState> states;
};

TEST_F(DictationManagerTest, SuccessfulDictationDeliversKeepsAndDeletes)
{
    defaults->set(Settings::playSoundOnFinish.key(), true);
    test::await(manager->startRecording());
    EXPECT_EQ(manager->state(), DictationState::recording);
    // The fake clock has not moved since the start, so the start time is its current time.
    EXPECT_EQ(manager->recordingStartedAt(), clock.now());
    const QString file = manager->currentFileURL()->toLocalFile();
    // The recording file is on disk while the hold lasts; after the delivery it is gone.
    EXPECT_TRUE(QFile::exists(file));

    recorder->setSteadyPeak(-20.0f);
    clock.advance(300ms);
    EXPECT_EQ(test::await(manager->stopAndTranscribe()), cloud.text);

    // A success clears every per-dictation field, leaves no error or kept audio, and deletes the
    // recording file.
    EXPECT_EQ(manager->state(), DictationState::idle);
    EXPECT_EQ(manager->lastTranscription(), cloud.text);
    EXPECT_EQ(manager->lastDeliveryMode(), deliveredMode());
    EXPECT_FALSE(manager->error());
    EXPECT_FALSE(manager->failedAudioURL());
    EXPECT_FALSE(manager->currentFileURL());
    EXPECT_FALSE(manager->recordingStartedAt());
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(recents->items().size(), 1);
    EXPECT_EQ(recents->items()[0].engine, RecentTranscriptEngine::openAI);
    // The finish sound plays once, because playSoundOnFinish was set at the top.
    EXPECT_EQ(sound.played, QStringList{QStringLiteral("Tink")});
}

TEST_F(DictationManagerTest, RecordingStartOpensTheConnectionTheReleaseSendsOn)
{
    FakeOpenAIHost host;
    host.server.route("POST", "/v1/audio/transcriptions",
                      ScriptedReply::json(200, QByteArrayLiteral(R"({"text":"Hello."})")));
    // With realCloud on the cloud engine talks to the local HTTPS host instead of the scripted
    // fake.
    realCloud = true;

    record();
    // One connection reaches the host during the hold, before the release.
    ASSERT_TRUE(spinUntil([&] { return host.server.connectionCount() == 1; }))
        << "the connection is open while the key is held";
    // Any queued events run first, so a request sent early would show up in the next check.
    drainEvents();
    EXPECT_TRUE(host.server.requests().isEmpty()) << "nothing is sent before the release";
    EXPECT_EQ(secrets.reads, 0) << "the key stays in the keyring until the release";

    EXPECT_EQ(test::await(manager->stopAndTranscribe()), u"Hello.");
    ASSERT_EQ(host.server.requests().size(), 1);
    // Connection index 0 is the first one the host accepted, the one opened at the start.
    EXPECT_EQ(host.server.requests()[0].connection, 0) << "the upload went on the prepared connection";
    EXPECT_EQ(host.server.connectionCount(), 1);
    // The key was read exactly once, at the release.
    EXPECT_EQ(secrets.reads, 1);
}

// The paste into the focused field gets ready while the speech service works on the recording
// (on GNOME the compositor's session starts then, not at the delivery) and is let go once the
// transcript is delivered, the earlier clipboard back, or once the transcription failed.
TEST_F(DictationManagerTest, ThePasteGetsReadyWhileTheTranscriptIsMade)
{
    defaults->set(Settings::pasteAtCursor.key(), true);
    // The one second delay holds the transcription open until the clock moves, so the test can
    // look at the paste while it runs.
    cloud.delay = 1s;
    // The same hold is run once delivered and once failing.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the transcription fails" : "delivered");
        if (fails)
            cloud.failWith(TranscriptionError::badResponse());
        record();
        bool ended = false;
        // The release runs as a task so the test can inspect the manager while the transcription
        // is held back.
        spawnTask([&](CancellationToken) -> QCoro::Task<void> {
            try {
                // Named (GCC 12, see Task.h).
                auto stopping = manager->stopAndTranscribe();
                co_await std::move(stopping);
            } catch (...) {}
            ended = true;
        });
        settleKeyring();
        ASSERT_EQ(manager->state(), DictationState::transcribing);
        // While the transcription runs one paste preparation is held.
        EXPECT_EQ(keys->preparationsKept(), 1) << "nothing is ready while the speech service works";
        clock.advance(1s);
        ASSERT_TRUE(spinUntil([&] { return ended; }));
        // Past the restore delay the earlier clipboard has been put back, and no preparation is
        // held in either run.
        clock.advance(FocusPaster::restoreDelay);
        EXPECT_EQ(keys->preparationsKept(), 0);
    }
    // Only the delivered run posted a paste key; the failed one posted none.
    EXPECT_EQ(keys->posts, 1);
}

TEST_F(DictationManagerTest, SilenceGate)
{
    struct Case {
        const char *name;
        float peak;
        bool transcribed;
    };
    // The gate lies at -45.0 dBFS: a peak of exactly -45.0 counts as speech, -45.1 as silence, and
    // -160 is the level of a recording never metered.
    const Case cases[] = {
        {"-45.1 dBFS is silence", -45.1f, false},
        {"never metered (-160) is silence", -160.0f, false},
        {"exactly -45.0 is speech", -45.0f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetEngines();
        states.clear();
        // The subscription lives until the end of the iteration, recording every state the manager
        // announces.
        auto sub = manager->observeState([this] { states.push_back(manager->state()); });
        test::await(manager->startRecording());
        const QString file = manager->currentFileURL()->toLocalFile();
        const QString text = [&] {
            recorder->setSteadyPeak(c.peak);
            clock.advance(300ms);
            return test::await(manager->stopAndTranscribe());
        }();
        EXPECT_EQ(int(cloud.files.size()), c.transcribed ? 1 : 0);
        EXPECT_EQ(text.isEmpty(), !c.transcribed);
        // The recording file is deleted whether or not it was sent.
        EXPECT_FALSE(QFile::exists(file));
        // A silent hold still passes through transcribing before idle.
        EXPECT_EQ(states,
                  (std::vector<DictationState>{DictationState::recording, DictationState::transcribing,
                                               DictationState::idle}));
    }
}

// Whoever reacts to idle finds the outcome of the dictation already in place.
TEST_F(DictationManagerTest, IdleIsAnnouncedAfterTheOutcome)
{
    struct Seen {
        bool startedAtCleared;
        bool errorStored;
        bool recordingKept;
        bool operator==(const Seen &) const = default;
    };
    std::vector<Seen> seen;
    // Records, at each idle announcement, what the outcome fields already hold.
    auto sub = manager->observeState([&] {
        if (manager->state() == DictationState::idle)
            seen.push_back({!manager->recordingStartedAt(), manager->error() != nullptr,
                            manager->failedAudioURL().has_value()});
    });
    // First a hold without a key: error stored and recording kept. Then a successful retry and a
    // silent hold: both clear them.
    removeApiKey();
    EXPECT_THROW(dictate(-20.0f), WendleError);
    saveApiKey(QStringLiteral("sk-now"));
    test::await(manager->retryLast());
    dictate(-50.0f);
    EXPECT_EQ(seen, (std::vector<Seen>{{true, true, true}, {true, false, false}, {true, false, false}}));
}

TEST_F(DictationManagerTest, SilenceKeepsTheLastTranscriptionAndError)
{
    // The silent second hold leaves the first hold's text, delivery mode and history entry as they
    // were.
    dictate(-20.0f);
    const auto mode = manager->lastDeliveryMode();
    dictate(-50.0f);
    EXPECT_EQ(manager->lastTranscription(), cloud.text);
    EXPECT_EQ(manager->lastDeliveryMode(), mode);
    EXPECT_EQ(recents->items().size(), 1);
}

TEST_F(DictationManagerTest, StopWhileIdleThrowsWithoutStoring)
{
    removeApiKey();
    // This failure stores an error; the stop below must leave it in place.
    EXPECT_THROW(dictate(-20.0f), WendleError);
    const ErrorPtr stored = manager->error();
    try {
        // A stop with no recording running throws notRecording.
        test::await(manager->stopAndTranscribe());
        FAIL() << "stop while idle must throw";
    } catch (const WendleError &e) {
        EXPECT_EQ(e.errorCase(), WendleError::Case::notRecording);
    }
    EXPECT_EQ(manager->error(), stored) << "the stored error stays";
}

TEST_F(DictationManagerTest, NoKeyKeepsTheRecordingForARetryAfterTheKeyIsSaved)
{
    // Without a key the recording is kept on disk, as both failedAudioURL and currentFileURL, and
    // the manager returns to idle.
    removeApiKey();
    EXPECT_THROW(dictate(-20.0f), WendleError);
    EXPECT_TRUE(isCase<WendleError>(manager->error(), WendleError::Case::noAPIKey));
    ASSERT_TRUE(manager->failedAudioURL());
    const QUrl kept = *manager->failedAudioURL();
    EXPECT_TRUE(QFile::exists(kept.toLocalFile()));
    EXPECT_EQ(manager->currentFileURL(), kept);
    EXPECT_EQ(manager->state(), DictationState::idle);

    // Once a key is saved the retry sends the same file, deletes it, and clears the kept URL and
    // the error.
    saveApiKey(QStringLiteral("sk-now"));
    EXPECT_EQ(test::await(manager->retryLast()), cloud.text);
    ASSERT_EQ(cloud.files.size(), 1u);
    EXPECT_EQ(cloud.files[0], kept) << "the same file is transcribed";
    EXPECT_FALSE(QFile::exists(kept.toLocalFile()));
    EXPECT_FALSE(manager->failedAudioURL());
    EXPECT_FALSE(manager->error());
    EXPECT_EQ(manager->currentFileURL(), kept) << "a retry leaves it alone";
}

TEST_F(DictationManagerTest, RetryWhileRecordingAndDuringARetry)
{
    cloud.failWith(GenericError(QStringLiteral("offline")));
    // The cloud failure keeps this recording for a retry.
    EXPECT_THROW(dictate(-20.0f), GenericError);
    const QUrl kept = *manager->failedAudioURL();

    // A new recording forgets the kept one at once, and deletes its file: it holds the
    // user's voice and can no longer be retried.
    test::await(manager->startRecording());
    EXPECT_FALSE(manager->failedAudioURL());
    EXPECT_FALSE(manager->error());
    EXPECT_FALSE(QFile::exists(kept.toLocalFile()));
    EXPECT_NE(manager->currentFileURL(), kept);
    // A retry while a recording runs throws, since no recording is kept any more.
    EXPECT_THROW(test::await(manager->retryLast()), WendleError);
    manager->cancelRecording();

    // Fail again, then retry twice while the first retry is still transcribing.
    EXPECT_THROW(dictate(-20.0f), GenericError);
    // The cloud now succeeds, but only after one second of fake time.
    cloud.failure = nullptr;
    cloud.delay = 1s;
    std::optional<QString> first;
    // The first retry runs as a task and stays in transcribing until the clock moves.
    auto firstRetry = spawnTask([&](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto retrying = manager->retryLast();
        first = co_await std::move(retrying);
    });
    EXPECT_EQ(manager->state(), DictationState::transcribing);
    // A second retry while the first is transcribing returns an empty string at once.
    EXPECT_EQ(test::await(manager->retryLast()), QString());
    settleKeyring();
    clock.advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, cloud.text);
    // Three files: the two failed holds and the first retry.
    EXPECT_EQ(cloud.files.size(), 3u) << "the second retry asked nobody";
}

TEST_F(DictationManagerTest, EveryFailureIsLoggedWithItsKindNeverTheKeyOrText)
{
    const QString key = QStringLiteral("sk-test");
    cloud.text = QStringLiteral("the words spoken");
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString logged;
    };
    // Each case sets up one kind of failure and the start of the log line it must produce.
    const std::vector<Case> cases = {
        {"no key", [&] { removeApiKey(); }, QStringLiteral("WendleError: No API key")},
        {"401 quoting the key",
         [&] {
             // The service message quotes the key, yet the log line must not.
             cloud.failWith(
                 TranscriptionError::invalidKey(QStringLiteral("Incorrect API key provided: sk-test")));
         },
         QStringLiteral("TranscriptionError.invalidKey")},
        {"429", [&] { cloud.failWith(TranscriptionError::quotaExceeded()); },
         QStringLiteral("TranscriptionError.quotaExceeded")},
        {"500", [&] { cloud.failWith(TranscriptionError::httpError(500, QStringLiteral("Boom"))); },
         QStringLiteral("TranscriptionError.httpError, status 500")},
        {"time-out", [&] { cloud.failWith(NetworkError(NetworkError::Code::timedOut)); },
         QStringLiteral("NetworkError.timedOut")},
        {"dropped connection",
         [&] { cloud.failWith(NetworkError(NetworkError::Code::networkConnectionLost)); },
         QStringLiteral("NetworkError.networkConnectionLost")},
        {"bad answer", [&] { cloud.failWith(TranscriptionError::badResponse()); },
         QStringLiteral("TranscriptionError.badResponse")},
        {"model not ready",
         [&] {
             defaults->set(Settings::transcriptionMode.key(), QStringLiteral("localOnly"));
             setLocalModelReady(false);
         },
         QStringLiteral("LocalTranscriberError: Local model isn't downloaded")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's arrange may have removed the key, scripted a failure or switched to
        // localOnly, so everything is set again here.
        resetEngines();
        cloud.text = QStringLiteral("the words spoken");
        saveApiKey(key);
        defaults->set(Settings::transcriptionMode.key(), QStringLiteral("onlineOnly"));
        c.arrange();
        LogCapture log(lcTranscribe());
        // The failed hold and the failed retry each write one line to the transcription log.
        EXPECT_THROW(dictate(-20.0f), Error);
        EXPECT_THROW(test::await(manager->retryLast()), Error);
        ASSERT_EQ(log.lines().size(), 2) << qPrintable(log.lines().join(u'\n'));
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("dictation failed: ") + c.logged))
            << qPrintable(log.lines()[0]);
        EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("retry failed: ") + c.logged))
            << qPrintable(log.lines()[1]);
        // No line holds the key or the transcript text.
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(key) || line.contains(cloud.text)) << qPrintable(line);
    }
}

TEST_F(DictationManagerTest, FailedRetryKeepsTheFile)
{
    cloud.failWith(GenericError(QStringLiteral("down")));
    EXPECT_THROW(dictate(-20.0f), GenericError);
    const QUrl kept = *manager->failedAudioURL();
    // A failed retry keeps the file and its URL, stores the error, and returns to idle.
    EXPECT_THROW(test::await(manager->retryLast()), GenericError);
    EXPECT_EQ(manager->failedAudioURL(), kept);
    EXPECT_TRUE(QFile::exists(kept.toLocalFile()));
    EXPECT_TRUE(manager->error());
    EXPECT_EQ(manager->state(), DictationState::idle);
}

TEST_F(DictationManagerTest, NothingToRetryIsThrownNotStored)
{
    // With nothing kept the retry throws, yet no error is stored.
    EXPECT_THROW(test::await(manager->retryLast()), WendleError);
    EXPECT_FALSE(manager->error());
}

TEST_F(DictationManagerTest, CancelKeepsTheLastTranscriptionAndDeletesTheRecording)
{
    // A first hold delivers, so the cancelled one has a last transcription to keep.
    dictate(-20.0f);
    test::await(manager->startRecording());
    const QString file = manager->currentFileURL()->toLocalFile();
    manager->cancelRecording();
    EXPECT_EQ(manager->state(), DictationState::idle);
    EXPECT_FALSE(manager->currentFileURL());
    EXPECT_FALSE(manager->recordingStartedAt());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(manager->lastTranscription(), cloud.text);
    EXPECT_EQ(manager->lastDeliveryMode(), deliveredMode());
    // A second cancel while idle changes nothing.
    manager->cancelRecording(); // while idle: nothing
}

TEST_F(DictationManagerTest, EmptyEngineResultDeliversNothing)
{
    defaults->set(Settings::playSoundOnFinish.key(), true);
    // The first hold delivers once, adds one history entry and plays the sound once.
    dictate(-20.0f);
    cloud.text.clear();
    test::await(manager->startRecording());
    const QString file = manager->currentFileURL()->toLocalFile();
    recorder->setSteadyPeak(-20.0f);
    clock.advance(300ms);
    // An empty engine result clears the last transcription and delivery mode, unlike a silent
    // hold, and delivers nothing, adds no history and plays no sound.
    EXPECT_EQ(test::await(manager->stopAndTranscribe()), QString());
    EXPECT_EQ(manager->lastTranscription(), QString());
    EXPECT_FALSE(manager->lastDeliveryMode());
    EXPECT_EQ(recents->items().size(), 1);
    EXPECT_EQ(sound.played.size(), 1) << "only the first dictation sounded";
    EXPECT_EQ(deliveries(), 1);
    EXPECT_FALSE(QFile::exists(file));
}

// A transcript is outside input: what reaches the clipboard, the history and the status
// surfaces is the same text, without the characters that would drive a terminal or an editor.
TEST_F(DictationManagerTest, ControlCharactersNeverReachTheClipboardOrHistory)
{
    // Comparing the two strings: the escape character and U+202E are dropped, while the tab, CR
    // and LF stay.
    cloud.text = QStringLiteral("rm -rf x\x1b[A\u202e\ttxt.exe\r\n");
    const QString cleaned = QStringLiteral("rm -rf x[A\ttxt.exe\r\n");
    EXPECT_EQ(dictate(-20.0f), cleaned);
    EXPECT_EQ(pasteboard->text(), cleaned);
    EXPECT_EQ(manager->lastTranscription(), cleaned);
    ASSERT_EQ(recents->items().size(), 1);
    // The history keeps the trimmed text, without the trailing CR LF.
    EXPECT_EQ(recents->items()[0].text, cleaned.trimmed());

    // Nothing left after cleaning is an empty transcript: nothing delivered or kept.
    cloud.text = QStringLiteral("\x1b\x7f");
    EXPECT_EQ(dictate(-20.0f), QString());
    EXPECT_FALSE(manager->lastDeliveryMode());
    EXPECT_EQ(deliveries(), 1);
    EXPECT_EQ(recents->items().size(), 1);
}

TEST_F(DictationManagerTest, NoSoundUnlessAskedFor)
{
    // playSoundOnFinish is not set in this test.
    dictate(-20.0f);
    EXPECT_TRUE(sound.played.isEmpty());
}

TEST_F(DictationManagerTest, StartFailureIsStoredAndThrown)
{
    // With the microphone denied the start throws, stores its error and leaves the manager idle.
    permission->setStatus(MicrophonePermission::Status::denied);
    EXPECT_ANY_THROW(test::await(manager->startRecording()));
    EXPECT_TRUE(manager->error());
    EXPECT_EQ(manager->state(), DictationState::idle);
}

TEST_F(DictationManagerTest, QuickTapLeavesNoRecordingRunning)
{
    // The start waits for the user's answer to the microphone question; the key is released
    // meanwhile.
    permission->setStatus(MicrophonePermission::Status::undetermined);
    // Permission requests wait until answerPendingRequests, so the press task stays suspended in
    // its start.
    permission->setHoldRequests(true);
    auto press = spawnTask([&](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto starting = manager->startRecording();
        co_await std::move(starting);
    });
    std::optional<QString> released;
    // The release is issued while the start is still waiting for the answer.
    auto release = spawnTask([&](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto stopping = manager->stopAndTranscribe();
        released = co_await std::move(stopping);
    });
    // The release does not return while the start is pending.
    EXPECT_FALSE(released);
    // Granting lets the start finish; the release then stops that recording at once.
    permission->answerPendingRequests(true);
    ASSERT_TRUE(test::spinUntil([&] { return released.has_value(); }));
    // The tap returns an empty string and leaves no recording running.
    EXPECT_EQ(*released, QString()) << "nothing was said in a tap";
    EXPECT_FALSE(recordingService->isRecording());
    EXPECT_EQ(manager->state(), DictationState::idle);
}

TEST_F(DictationManagerTest, ARecordingTheSoundServerCutOffIsNeverDeliveredAsWhole)
{
    struct Case {
        const char *name;
        float peak;
        bool keptForRetry;
    };
    // A speaking peak of -20 keeps the cut-off part for a retry; -60 is below the silence gate, so
    // nothing is kept.
    for (const Case &c : {Case{"someone spoke: the part is kept for a retry", -20.0f, true},
                          Case{"nobody spoke: nothing to keep", -60.0f, false}}) {
        SCOPED_TRACE(c.name);
        resetEngines();
        const int deliveredBefore = deliveries();
        test::await(manager->startRecording());
        const QString file = manager->currentFileURL()->toLocalFile();
        // The recorder reports the interruption while the hold is still running.
        recorder->interrupt(QStringLiteral("the sound server stopped"));
        try {
            dictateRelease(c.peak);
            ADD_FAILURE() << "the release must fail";
        } catch (const RecordingError &error) {
            EXPECT_EQ(error.errorCase(), RecordingError::Case::interrupted);
        }
        ASSERT_TRUE(manager->error());
        // The stored description carries the reason the recorder gave.
        EXPECT_EQ(manager->error()->errorDescription(), u"Recording cut off: the sound server stopped");
        EXPECT_TRUE(cloud.files.empty()) << "nothing is sent";
        EXPECT_EQ(deliveries(), deliveredBefore);
        EXPECT_EQ(manager->state(), DictationState::idle);
        EXPECT_EQ(manager->failedAudioURL().has_value(), c.keptForRetry);
        EXPECT_EQ(QFile::exists(file), c.keptForRetry);
        if (c.keptForRetry) {
            // The retry sends the kept part, the same file, to the cloud.
            EXPECT_EQ(test::await(manager->retryLast()), cloud.text);
            EXPECT_EQ(cloud.files, std::vector<QUrl>{QUrl::fromLocalFile(file)});
        }
    }
}

TEST_F(DictationManagerTest, AHoldWhileTranscribingIsRefusedAndSaidAtOnce)
{
    EXPECT_FALSE(manager->lastRefusedHoldAt());
    // The two second delay keeps the first dictation in transcribing while the second press
    // arrives.
    cloud.delay = 2s;
    test::await(manager->startRecording());
    recorder->setSteadyPeak(-20.0f);
    clock.advance(300ms);
    std::optional<QString> first;
    auto release = spawnTask([&](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto stopping = manager->stopAndTranscribe();
        first = co_await std::move(stopping);
    });
    settleKeyring();
    ASSERT_EQ(manager->state(), DictationState::transcribing);

    // The clock moves 500 ms so the refusal time differs from the first start.
    clock.advance(500ms);
    // The second press returns without starting a recording, and its refusal is stamped with the
    // current time.
    test::await(manager->startRecording());
    EXPECT_EQ(manager->lastRefusedHoldAt(), clock.now()) << "said at the press, not after the transcription";
    EXPECT_EQ(recorder->startCount(), 1) << "one dictation at a time";
    EXPECT_EQ(manager->state(), DictationState::transcribing);
    EXPECT_FALSE(manager->error()) << "the running dictation is not failed by it";
    // The refused hold's release throws, while the first dictation runs on.
    EXPECT_THROW(test::await(manager->stopAndTranscribe()), WendleError) << "its release";

    // Once the delay passes the first dictation is delivered, and it is the only delivery.
    clock.advance(2s);
    ASSERT_TRUE(test::spinUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, cloud.text) << "the first dictation is delivered";
    EXPECT_EQ(deliveries(), 1);
}

TEST_F(DictationManagerTest, ARecordingOverTheUploadLimitIsNeverSent)
{
    struct Row {
        const char *name;
        TranscriptionMode mode;
        bool localReady;
        qint64 size;
        bool sent; // to the cloud
        bool tooLarge; // else the text comes back
    };
    constexpr qint64 limit = TranscriptionClient::maxFileBytes;
    using M = TranscriptionMode;
    // Exactly the limit is sent; one byte over is refused in onlineOnly even with a model ready;
    // in auto it goes to the device when the model is ready and is refused when not.
    const Row rows[] = {
        {"exactly the limit is sent", M::onlineOnly, false, limit, true, false},
        {"one byte over: refused", M::onlineOnly, true, limit + 1, false, true},
        {"auto, over, no model: refused", M::auto_, false, limit + 1, false, true},
        {"auto, over, model ready: on device", M::auto_, true, limit + 1, false, false},
    };
    // Online with a key stored, auto would ask the cloud if the size allowed it.
    setOnline(true);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        resetEngines();
        setLocalModelReady(row.localReady);
        QFile file(dir.filePath(QStringLiteral("long.m4a")));
        // resize gives the file its size without writing any audio.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(row.size)); // sparse
        file.close();
        ErrorPtr error;
        try {
            test::await(
                manager->runTranscription(QUrl::fromLocalFile(file.fileName()), row.mode, std::nullopt));
        } catch (...) {
            error = currentError();
        }
        EXPECT_EQ(cloud.files.size(), row.sent ? 1u : 0u);
        EXPECT_EQ(isCase<WendleError>(error, WendleError::Case::recordingTooLarge), row.tooLarge);
        // A row that is not refused must finish without any error.
        if (!row.tooLarge) {
            EXPECT_FALSE(error);
        }
    }
    EXPECT_EQ(WendleError(WendleError::Case::recordingTooLarge).errorDescription(),
              u"Recording too large to upload: the speech service accepts files up to 25 MB. "
              "The on-device model can transcribe it.");

    // "Retry last" goes through the same check.
    removeApiKey();
    EXPECT_THROW(dictate(-20.0f), WendleError);
    const QUrl kept = *manager->failedAudioURL();
    // The kept file is grown past the limit before the retry.
    ASSERT_TRUE(QFile::resize(kept.toLocalFile(), limit + 1));
    saveApiKey(QStringLiteral("sk-test"));
    resetEngines();
    // The retry is refused as too large, the error stored, nothing sent, and the file still kept.
    EXPECT_THROW(test::await(manager->retryLast()), WendleError);
    EXPECT_TRUE(isCase<WendleError>(manager->error(), WendleError::Case::recordingTooLarge));
    EXPECT_TRUE(cloud.files.empty());
    EXPECT_EQ(manager->failedAudioURL(), kept);
}

TEST_F(DictationManagerTest, TheRecordingKeptForARetryGoesWhenTheProgramQuits)
{
    cloud.failWith(GenericError(QStringLiteral("offline")));
    EXPECT_THROW(dictate(-20.0f), GenericError);
    const QString kept = manager->failedAudioURL()->toLocalFile();
    ASSERT_TRUE(QFile::exists(kept));
    // What QCoreApplication::exec() emits as the program ends.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    // The kept recording is deleted and the manager no longer names it.
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_FALSE(manager->failedAudioURL());

    // A manager that goes takes its kept recording along too.
    EXPECT_THROW(dictate(-20.0f), GenericError);
    const QString second = manager->failedAudioURL()->toLocalFile();
    manager.reset();
    EXPECT_FALSE(QFile::exists(second));
}

TEST_F(DictationManagerTest, PrepareLocalFallbackLooksOnlyAtTheBaseEntry)
{
    // Both overrides last to the end of the test, covering every prepareLocalFallback call below.
    Shared<DictationManager>::Override useManager(*manager);
    Shared<ModelManager>::Override useModels(*models);
    const QString flag = Settings::localFallbackPreparationStarted.key();

    // Failed: nothing at all.
    FakeModelRepository::Script failing;
    // The next download from the repository fails.
    failing.outcome = FakeModelRepository::Outcome::fail;
    repository->enqueue(failing);
    models->download(LocalWhisperModel::base);
    // After one second of fake time the base download has failed.
    clock.advance(1s);
    ASSERT_EQ(models->state(LocalWhisperModel::base).stateCase(), ModelManager::State::Case::failed);
    // With base failed the call sets no flag and asks the repository for nothing.
    DictationManager::prepareLocalFallback();
    EXPECT_FALSE(defaults->contains(flag));
    EXPECT_EQ(repository->requests().size(), 1u);

    // Not downloaded: the flag, then the download.
    models->clearFailure(LocalWhisperModel::base);
    DictationManager::prepareLocalFallback();
    EXPECT_TRUE(defaults->boolValue(flag));
    EXPECT_EQ(repository->requests().size(), 2u);

    // Downloading (and so preparing or ready): the flag only.
    defaults->remove(flag);
    DictationManager::prepareLocalFallback();
    EXPECT_TRUE(defaults->boolValue(flag));
    EXPECT_EQ(repository->requests().size(), 2u);
}

} // namespace

// The settings file edited by hand while the program runs, as the README asks for the hold
// key: the history saved after the next dictation leaves the edit in the file as it was
// written, and once the file has been read again the edit takes effect.
TEST(DictationWithTheSettingsFile, AHandEditMadeWhileRunningSurvivesTheHistorySaveAndTakesEffect)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("wendle/defaults.json"));
    // Fakes over a settings file at path, so saves reach the disk.
    DictationFakes fakes(path);
    fakes.saveApiKey(QStringLiteral("sk-test"));
    fakes.defaults->set(Settings::transcriptionMode.key(), QStringLiteral("onlineOnly"));
    // The first dictation writes the file with its history.
    ASSERT_TRUE(fakes.dictate(QStringLiteral("first")));

    // Reads the values object of the file; a missing file gives an empty object.
    const auto fileValues = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(file.readAll()).object()[u"values"].toObject()
            : QJsonObject();
    };
    // Three edits on top of what the program saved: the hold key, the language and the finish
    // sound.
    QJsonObject values = fileValues();
    values[u"holdKey"] = QStringLiteral("KEY_RIGHTCTRL");
    values[u"transcriptionLanguageCode"] = QStringLiteral("de");
    values[u"playSoundOnFinish"] = true;
    {
        // Saved as many editors do: a new file renamed over the old one.
        QFile edited(path + u".swp"_s);
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
        edited.write(QJsonDocument(QJsonObject{{u"values"_s, values}}).toJson());
    }
    ASSERT_EQ(
        std::rename(QFile::encodeName(path + u".swp"_s).constData(), QFile::encodeName(path).constData()), 0);

    // The second dictation saves the history, and the three edits are still in the file
    // afterwards.
    ASSERT_TRUE(fakes.dictate(QStringLiteral("second")));
    EXPECT_EQ(fileValues()[u"holdKey"], QJsonValue(QStringLiteral("KEY_RIGHTCTRL")));
    EXPECT_EQ(fileValues()[u"transcriptionLanguageCode"], QJsonValue(QStringLiteral("de")));
    EXPECT_EQ(fileValues()[u"playSoundOnFinish"], QJsonValue(true));

    // Waits until the language from the edited file is read back.
    QTRY_COMPARE(AppSettings::transcriptionLanguageCode(), std::optional(QStringLiteral("de")));
    fakes.sound.played.clear();
    // The third dictation sends the edited language and plays the sound the edit turned on.
    ASSERT_TRUE(fakes.dictate(QStringLiteral("third")));
    EXPECT_EQ(fakes.cloudRequests.back().language, QStringLiteral("de"));
    EXPECT_EQ(fakes.sound.played, QStringList{QStringLiteral("Tink")});

    // A fresh reader of the same file sees the hold key and all three transcripts, newest first.
    FileUserDefaults reread(path);
    EXPECT_EQ(Settings::holdKey.read(reread), QStringLiteral("KEY_RIGHTCTRL"));
    RecentTranscriptStore history(reread);
    ASSERT_EQ(history.items().size(), 3);
    EXPECT_EQ(history.items().constFirst().text, QStringLiteral("third"));
}
