/*
 * Checks OnboardingModel against the fixture's fakes. When a model is made, a saved key is read,
 * trimmed, masked and checked; typed text is either judged at once or checked after a debounce on
 * the fake clock; saving, clearing, the stored step, the on-device fallback and the system grants
 * are driven through the model's own calls. Replies a test wants to watch mid-flight are held on
 * the local server, waited for with waitForRequests and let go with releaseHeld; settle then waits
 * until the model's count of running checks reaches zero. The keyring, settings and repository are
 * fixture members shared by every iteration of a case loop, so each loop resets what its case
 * depends on before making a new model.
 */
#include "OnboardingFixture.h"

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace wendle {
namespace {

using test::ScriptedReply;
using KeyState = OnboardingKeyValidationState;
using Mic = MicrophonePermission::Status;
using ModelState = ModelManager::State;

// Compared verbatim with the model's states, so any change to these user-facing messages must be
// made here as well.
const QString rejected = QStringLiteral("OpenAI rejected this key. Copy a valid API key and try again.");
const QString prefixText = QStringLiteral("That doesn't look like an OpenAI key. They start with 'sk-'.");
const QString unsendableText = QStringLiteral(
    "That doesn't look like an OpenAI key. Keys have no spaces, line breaks or other special characters.");

// Adds nothing to the fixture; it only gives these tests their own suite name.
class OnboardingModelTest : public test::OnboardingFixture {};

TEST_F(OnboardingModelTest, SavedKeyIsTrimmedMaskedAndCheckedAtCreation)
{
    // Each saved key must be trimmed before it is sent. The mask keeps 'sk-', then at most four
    // characters after any 'sk-' prefix, then seven bullets, so 'abcdefg' without a prefix still
    // shows as 'sk-abcd' plus bullets.
    const struct {
        const char *name;
        QString saved;
        QByteArray sent;
        QString mask;
        int status; // the service's answer, held until the check has been seen running
        KeyState outcome;
    } cases[] = {
        {"secret key around blanks", QStringLiteral("  sk-abcdefgh\n"), "sk-abcdefgh",
         QStringLiteral("sk-abcd•••••••"), 200, KeyState::valid()},
        {"project key", QStringLiteral("sk-proj-XYZ12345"), "sk-proj-XYZ12345",
         QStringLiteral("sk-proj•••••••"), 200, KeyState::valid()},
        {"no prefix still shows it", QStringLiteral("abcdefg"), "abcdefg", QStringLiteral("sk-abcd•••••••"),
         200, KeyState::valid()},
        {"rejected", QStringLiteral("sk-revoked1"), "sk-revoked1", QStringLiteral("sk-revo•••••••"), 401,
         KeyState::invalid(rejected)},
    };
    // The same keyring and server serve every case, so requests are cleared and the key
    // overwritten each time; exactly one request is expected per model.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.server.clearRequests();
        saveKey(c.saved);
        // Keyed by the trimmed key, which the fixture's route recovers by dropping the seven
        // characters of 'Bearer '. The held reply keeps the check in the checking state until it
        // is released.
        answers[c.sent] = {ScriptedReply::held(c.status)};
        auto model = makeModel();
        EXPECT_EQ(model->storedKey(), QString::fromLatin1(c.sent));
        EXPECT_EQ(model->storedKeyMask(), c.mask);
        EXPECT_FALSE(model->showsKeyEntry());
        EXPECT_EQ(model->storedKeyState(), KeyState::checking());
        // Waiting first makes sure the held reply exists before releaseHeld is called.
        ASSERT_TRUE(host.server.waitForRequests(1));
        host.server.releaseHeld();
        settle(*model);
        EXPECT_EQ(model->storedKeyState(), c.outcome);
        ASSERT_EQ(keyRequests(), 1);
        // The bearer header carries the trimmed key, e.g. 'sk-abcdefgh' for the saved '
        // sk-abcdefgh\n'.
        EXPECT_EQ(host.server.requests().front().header("Authorization"), "Bearer " + c.sent);
    }
}

TEST_F(OnboardingModelTest, WithoutAUsableSavedKeyTheEntryShowsAndNothingIsAsked)
{
    // The first pass has nothing saved; the second saves a key of blanks only, which trimming
    // turns into no key at all.
    for (const std::optional<QString> &saved :
         {std::optional<QString>(), std::optional(QStringLiteral(" \n\t "))}) {
        if (saved)
            saveKey(*saved);
        auto model = makeModel();
        EXPECT_FALSE(model->storedKey());
        EXPECT_FALSE(model->storedKeyMask());
        EXPECT_EQ(model->storedKeyState(), KeyState::idle());
        EXPECT_TRUE(model->showsKeyEntry());
    }
    // Every keyring call now fails with code 5. The blank key saved above is still there but
    // cannot be read.
    secrets.failWith(5);
    auto unreadable = makeModel();
    EXPECT_TRUE(unreadable->showsKeyEntry()) << "a keyring that cannot be read counts as no key";
    // A check started would show as checking, or, once answered, have been recorded.
    test::drainEvents();
    // The state is still idle once the event queue has drained, and the server saw nothing, so an
    // unreadable keyring starts no check.
    EXPECT_EQ(unreadable->storedKeyState(), KeyState::idle());
    EXPECT_EQ(keyRequests(), 0);
}

TEST_F(OnboardingModelTest, MaskCountsWhatTheUserSeesAsOneCharacter)
{
    // Four user-perceived characters follow 'sk-', then seven bullets. A key shorter than that
    // shows all it has, as 'sk-ab' and the bare 'sk-' do.
    const struct {
        QString key;
        QString mask;
    } cases[] = {
        {QStringLiteral("sk-ab"), QStringLiteral("sk-ab•••••••")},
        {QStringLiteral("sk-"), QStringLiteral("sk-•••••••")},
        // e + combining acute, twice, then plain letters.
        {QStringLiteral("sk-e\u0301e\u0301xyz"), QStringLiteral("sk-e\u0301e\u0301xy•••••••")},
        // Two flags are two characters of two code points each.
        {QStringLiteral("sk-\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7abc"),
         QStringLiteral("sk-\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7ab•••••••")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnboardingModel::mask(c.key), c.mask) << c.key.toStdString();
}

TEST_F(OnboardingModelTest, TypedTextThatIsNoKeyIsJudgedAtOnceWithoutARequest)
{
    // Blank text is idle. Text is invalid at once, before any debounce, if it lacks the 'sk-'
    // prefix after trimming, like '  abc\n', or if it holds spaces, line breaks, control
    // characters or non-ASCII letters.
    const struct {
        QString text;
        KeyState state;
    } cases[] = {
        {QString(), KeyState::idle()},
        {QStringLiteral("  \n\t"), KeyState::idle()},
        {QStringLiteral("pk-abc"), KeyState::invalid(prefixText)},
        {QStringLiteral("  abc\n"), KeyState::invalid(prefixText)},
        {QStringLiteral("sk-good\r\nX-Injected: 1"), KeyState::invalid(unsendableText)},
        {QStringLiteral("sk-a b"), KeyState::invalid(unsendableText)},
        {QStringLiteral("sk-\u0001abc"), KeyState::invalid(unsendableText)},
        {QStringLiteral("sk-g\u00f6\u00f6d"), KeyState::invalid(unsendableText)},
    };
    // One model takes every case in turn, each text replacing the last.
    auto model = makeModel();
    for (const auto &c : cases) {
        type(*model, c.text);
        EXPECT_EQ(model->draftKeyState(), c.state) << c.text.toStdString();
    }
    // Moves the clock a full second and waits for checks to end, showing that none of these texts
    // was queued for a request.
    clock.advance(1s);
    settle(*model);
    EXPECT_EQ(keyRequests(), 0);
}

TEST_F(OnboardingModelTest, TypingFiveCharactersWithinTheDelayMakesOneRequestForTheLastText)
{
    auto model = makeModel();
    // Each keystroke marks the draft as checking at once, though nothing is sent yet.
    for (const char *text : {"sk-a", "sk-ab", "sk-abc", "sk-abcd", "sk-abcde"}) {
        type(*model, QString::fromLatin1(text));
        EXPECT_EQ(model->draftKeyState(), KeyState::checking());
        clock.advance(60ms);
    }
    // With 60 ms between keystrokes no request has gone out. The single request sent after the
    // delay carries only the last text.
    EXPECT_EQ(keyRequests(), 0);
    finishDraftCheck(*model);
    ASSERT_EQ(keyRequests(), 1);
    EXPECT_EQ(host.server.requests().front().header("Authorization"), "Bearer sk-abcde");
    EXPECT_EQ(model->draftKeyState(), KeyState::valid());
}

TEST_F(OnboardingModelTest, TypedKeyCheckShowsTheServiceAnswer)
{
    // A 401 with an error body shows the service's own message instead of the generic rejection
    // text.
    answers["sk-bad"] = {ScriptedReply::json(401, R"({"error":{"message":"Incorrect API key provided"}})")};
    auto model = makeModel();
    // Blanks around the typed key are trimmed, so the request matches the 'sk-bad' entry.
    type(*model, QStringLiteral(" sk-bad\n"));
    finishDraftCheck(*model);
    EXPECT_EQ(model->draftKeyState(), KeyState::invalid(QStringLiteral("Incorrect API key provided")));
}

TEST_F(OnboardingModelTest, LateTypedKeyResultsAreDropped)
{
    // Only the typed key's check is held; the saved key's check at creation gets the default
    // accepted reply.
    answers[heldKey().toLatin1()] = {ScriptedReply::held(401)};
    const struct {
        const char *name;
        std::function<void(OnboardingModel &)> change;
        KeyState draftAfter;
    } cases[] = {
        {"text edited", [](OnboardingModel &m) { type(m, QStringLiteral("sk-held-and-more")); },
         KeyState::checking()},
        {"saved key kept",
         [](OnboardingModel &m) {
             // Puts the model back on the saved key by hand: entry hidden, draft idle and input
             // emptied.
             m.setShowsKeyEntry(false);
             m.setDraftKeyState(KeyState::idle());
             m.setApiKeyInput(QString());
         },
         KeyState::idle()},
        {"saved key cleared", [](OnboardingModel &m) { m.clearStoredKey(); }, KeyState::idle()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        saveKey(QStringLiteral("sk-stored"));
        host.server.clearRequests();
        // settle lets the saved key's check finish, so the typed key's request is the second one.
        auto model = makeModel();
        settle(*model);
        model->setShowsKeyEntry(true);
        type(*model, heldKey());
        // Runs the debounce out so the typed key's held request is sent.
        clock.advance(OnboardingModel::draftCheckDelay);
        ASSERT_TRUE(host.server.waitForRequests(2));
        // The change lands while the 401 is still held, so its result arrives late.
        c.change(*model);
        // Exactly the one held reply is let go.
        ASSERT_EQ(host.server.releaseHeld(), 1);
        // The late 401 is dropped. After it, only the edited text's own pending check, if there is
        // one, is still counted as running.
        ASSERT_TRUE(test::spinUntil([&] {
            return *model->runningKeyChecks() == (c.draftAfter.is(KeyState::Case::checking) ? 1 : 0);
        }));
        // Never invalid: the held 401 does not reach the draft state.
        EXPECT_EQ(model->draftKeyState(), c.draftAfter);
        // Ends the edited text's pending check before the next case makes a new model.
        finishDraftCheck(*model);
    }
}

TEST_F(OnboardingModelTest, LateSavedKeyResultsAreDropped)
{
    // The first check of the held key waits; any later one is accepted at once.
    answers[heldKey().toLatin1()] = {ScriptedReply::held(500), ScriptedReply::json(200, "{}")};

    {
        SCOPED_TRACE("cleared while checked");
        saveKey(heldKey());
        auto model = makeModel();
        ASSERT_TRUE(host.server.waitForRequests(1));
        // Clearing while the check waits must leave the state idle even after the 500 arrives.
        model->clearStoredKey();
        host.server.releaseHeld();
        settle(*model);
        EXPECT_EQ(model->storedKeyState(), KeyState::idle());
        EXPECT_FALSE(model->storedKeyMask());
        EXPECT_FALSE(savedKey());
    }
    {
        SCOPED_TRACE("the same key saved again while the first check runs");
        // The first case used up the held answer, so it is put back for this one.
        answers[heldKey().toLatin1()] = {ScriptedReply::held(500), ScriptedReply::json(200, "{}")};
        host.server.clearRequests();
        saveKey(heldKey());
        auto model = makeModel();
        ASSERT_TRUE(host.server.waitForRequests(1));
        model->setShowsKeyEntry(true);
        type(*model, heldKey());
        clock.advance(OnboardingModel::draftCheckDelay);
        // The typed key gets the repeated 200, so the draft turns valid while the check made at
        // creation is still held.
        ASSERT_TRUE(test::spinUntil([&] { return model->draftKeyState() == KeyState::valid(); }));
        // Saving checks the key once more and writes it before the first check's 500 is let go.
        ASSERT_TRUE(test::await(model->saveDraftKey()));
        host.server.releaseHeld();
        settle(*model);
        EXPECT_EQ(model->storedKeyState(), KeyState::valid())
            << "the old check's 500 must not mark the new save";
    }
    {
        SCOPED_TRACE("model gone");
        answers[heldKey().toLatin1()] = {ScriptedReply::held(500)};
        host.server.clearRequests();
        saveKey(heldKey());
        auto model = makeModel();
        ASSERT_TRUE(host.server.waitForRequests(1));
        // The count is shared, so it can still be watched after the model is gone.
        const auto running = model->runningKeyChecks();
        // Drops the last reference while the check waits. settle then shows that the check ends,
        // with the count at zero, though no model is left to apply it to.
        model.reset();
        host.server.releaseHeld();
        settle(running);
    }
}

TEST_F(OnboardingModelTest, SaveDraftKeyOutcomes)
{
    // The settings key under which a successful save records when it happened.
    const QString savedAt = Settings::apiKeySavedAt.key();
    // A save needs non-blank text whose draft check came back valid. It then checks the key again
    // and writes it to the keyring, so a 429 on that second check or a keyring error still refuses
    // it.
    const struct {
        const char *name;
        QString typed;
        bool checkFirst;
        std::deque<ScriptedReply> answer;
        bool keyringFails;
        bool saved;
        KeyState draftAfter;
    } cases[] = {
        {"nothing typed",
         QStringLiteral("  "),
         false,
         {},
         false,
         false,
         KeyState::invalid(QStringLiteral("Paste your OpenAI key first."))},
        {"still checking",
         QStringLiteral("sk-new"),
         false,
         {},
         false,
         false,
         KeyState::invalid(QStringLiteral("Enter a valid OpenAI key first."))},
        {"checked invalid",
         QStringLiteral("sk-new"),
         true,
         {ScriptedReply::with(401, {})},
         false,
         false,
         KeyState::invalid(QStringLiteral("Enter a valid OpenAI key first."))},
        {"second check fails",
         QStringLiteral("sk-new"),
         true,
         {ScriptedReply::json(200, "{}"), ScriptedReply::with(429, {})},
         false,
         false,
         KeyState::invalid(
             QStringLiteral("OpenAI accepted the key, but this account can't make requests right now."))},
        {"keyring refuses",
         QStringLiteral("sk-new"),
         true,
         {},
         true,
         false,
         KeyState::invalid(QStringLiteral("Keyring error 7"))},
        {"saved", QStringLiteral(" sk-new\n"), true, {}, false, true, KeyState::idle()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The keyring, its items, the saved-at setting and the scripted answers are shared by all
        // cases, so each case starts with none of them.
        secrets.failWith(std::nullopt);
        secrets.items.clear();
        defaults->remove(savedAt);
        answers.clear();
        if (!c.answer.empty())
            answers["sk-new"] = c.answer;
        auto model = makeModel();
        type(*model, c.typed);
        if (c.checkFirst)
            finishDraftCheck(*model);
        // The keyring fails only after the draft check, so the failure hits the save's write.
        if (c.keyringFails)
            secrets.failWith(7);
        EXPECT_EQ(test::await(model->saveDraftKey()), c.saved);
        EXPECT_EQ(model->draftKeyState(), c.draftAfter);
        // Lifted before reading back, so savedKey sees what was written.
        secrets.failWith(std::nullopt);
        if (c.saved) {
            EXPECT_EQ(savedKey(), QStringLiteral("sk-new"));
            EXPECT_EQ(model->storedKey(), QStringLiteral("sk-new"));
            EXPECT_EQ(model->storedKeyMask(), QStringLiteral("sk-new•••••••"));
            EXPECT_EQ(model->storedKeyState(), KeyState::valid());
            EXPECT_FALSE(model->showsKeyEntry());
            EXPECT_EQ(model->apiKeyInput(), QString());
            // Stored as a double of seconds since the epoch, taken from the fake clock; a clock at
            // 1500 ms would give 1.5.
            EXPECT_EQ(defaults->object(savedAt).typeId(), QMetaType::Double);
            EXPECT_DOUBLE_EQ(defaults->doubleValue(savedAt),
                             double(clock.now().toMSecsSinceEpoch()) / 1000.0);
        } else {
            EXPECT_FALSE(savedKey());
            EXPECT_TRUE(model->showsKeyEntry());
            EXPECT_FALSE(defaults->contains(savedAt));
        }
        // Lets any check the case left scheduled end before the model goes.
        finishDraftCheck(*model);
    }
}

TEST_F(OnboardingModelTest, TypingDuringTheSaveDoesNotChangeTheSavedKey)
{
    // The draft check gets the first 200; the save's own check gets the held 200.
    answers["sk-first"] = {ScriptedReply::json(200, "{}"), ScriptedReply::held(200)};
    auto model = makeModel();
    type(*model, QStringLiteral("sk-first"));
    finishDraftCheck(*model);
    auto save = model->saveDraftKey();
    bool saved = false;
    // Runs the save inside a coroutine that records its result, so the test can type while the
    // save waits on the held reply.
    auto run = [](QCoro::Task<bool> task, bool &result) -> QCoro::Task<void> {
        result = co_await std::move(task);
    };
    auto running = run(std::move(save), saved);
    // The second request is the save's check, now held.
    ASSERT_TRUE(host.server.waitForRequests(2));
    type(*model, QStringLiteral("sk-second"));
    host.server.releaseHeld();
    test::await(std::move(running));
    EXPECT_TRUE(saved);
    // The key taken at the start of the save is written, not the text typed meanwhile.
    EXPECT_EQ(savedKey(), QStringLiteral("sk-first"));
    settle(*model);
}

TEST_F(OnboardingModelTest, ClearRemovesTheKeyOrSaysWhyItCannot)
{
    saveKey(QStringLiteral("sk-stored"));
    auto model = makeModel();
    settle(*model);
    // The keyring now fails with code 9, so the removal fails.
    secrets.failWith(9);
    model->clearStoredKey();
    test::settleKeyring();
    // The failure shows on the stored key's state. The mask and the hidden entry stay, since the
    // key is still saved.
    EXPECT_EQ(model->storedKeyState(), KeyState::invalid(QStringLiteral("Keyring error 9")));
    EXPECT_TRUE(model->storedKeyMask()) << "a key that is still stored is not shown as gone";
    EXPECT_FALSE(model->showsKeyEntry());

    secrets.failWith(std::nullopt);
    // With the keyring working again and text typed in the reopened entry, clearing resets the
    // stored key and the draft together.
    model->setShowsKeyEntry(true);
    type(*model, QStringLiteral("sk-x"));
    model->clearStoredKey();
    test::settleKeyring();
    EXPECT_FALSE(savedKey());
    EXPECT_FALSE(model->storedKey());
    EXPECT_FALSE(model->storedKeyMask());
    EXPECT_EQ(model->storedKeyState(), KeyState::idle());
    EXPECT_TRUE(model->showsKeyEntry());
    EXPECT_EQ(model->apiKeyInput(), QString());
    EXPECT_EQ(model->draftKeyState(), KeyState::idle());
    // Running the debounce out sends nothing, so clearing also dropped the pending check of
    // 'sk-x'.
    finishDraftCheck(*model);
    EXPECT_EQ(keyRequests(), 1) << "only the saved key's check at creation";
}

TEST_F(OnboardingModelTest, StepIsReadFromAndWrittenToTheSettings)
{
    // Steps are stored by name and matched case-sensitively, so 'APIKEY' falls back to welcome.
    // Any stored step past welcome starts preparing the on-device fallback when the model is made.
    const struct {
        std::optional<QString> stored;
        OnboardingStep step;
        bool preparesFallback;
    } cases[] = {
        {std::nullopt, OnboardingStep::welcome, false},
        {QStringLiteral("welcome"), OnboardingStep::welcome, false},
        {QStringLiteral("microphone"), OnboardingStep::microphone, true},
        {QStringLiteral("apiKey"), OnboardingStep::apiKey, true},
        {QStringLiteral("APIKEY"), OnboardingStep::welcome, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("absent")).toStdString());
        // The repository's downloads hang, so a preparation from the previous case would still be
        // running; cancelling it lets each case start its own.
        models->cancelDownload(LocalWhisperModel::base);
        defaults->remove(Settings::localFallbackPreparationStarted.key());
        // Counted from this point, since the repository keeps every request of the test.
        const auto requestsBefore = repository->requests().size();
        if (c.stored)
            defaults->set(Settings::onboardingStep.key(), *c.stored);
        else
            defaults->remove(Settings::onboardingStep.key());
        auto model = makeModel();
        EXPECT_EQ(model->step(), c.step);
        EXPECT_EQ(defaults->string(Settings::onboardingStep.key()), c.stored)
            << "reading writes nothing back";
        EXPECT_EQ(repository->requests().size() - requestsBefore, c.preparesFallback ? 1u : 0u);
        // The state is downloading(0) because the fixture's default script keeps downloads
        // waiting.
        EXPECT_EQ(model->localModelState(),
                  c.preparesFallback ? ModelState::downloading(0) : ModelState::notDownloaded());
        EXPECT_EQ(defaults->boolValue(Settings::localFallbackPreparationStarted.key()), c.preparesFallback);
    }

    auto model = makeModel();
    defaults->remove(Settings::onboardingStep.key());
    // Writes the step even though it is unchanged, which restores the removed setting.
    model->setStep(model->step());
    EXPECT_EQ(defaults->string(Settings::onboardingStep.key()), QStringLiteral("welcome"))
        << "an equal step is written too";
    model->setStep(OnboardingStep::permissions);
    EXPECT_EQ(defaults->string(Settings::onboardingStep.key()), QStringLiteral("permissions"));
}

TEST_F(OnboardingModelTest, MarkCompletedEndsTheSetupAndRewindsTheStep)
{
    defaults->set(Settings::onboardingStep.key(), QStringLiteral("apiKey"));
    auto model = makeModel();
    // Sets the completed flag and rewinds the step to welcome, both in the settings and in the
    // model.
    model->markCompleted();
    EXPECT_EQ(defaults->object(Settings::onboardingCompleted.key()), QVariant(true));
    EXPECT_EQ(defaults->string(Settings::onboardingStep.key()), QStringLiteral("welcome"));
    EXPECT_EQ(model->step(), OnboardingStep::welcome);
}

TEST_F(OnboardingModelTest, RetryLocalSetupStartsAFailedPreparationAgain)
{
    test::FakeModelRepository::Script fails;
    fails.outcome = test::FakeModelRepository::Outcome::fail;
    // Only the first download fails; later ones use the default script and wait.
    repository->enqueue(fails);
    defaults->set(Settings::onboardingStep.key(), QStringLiteral("apiKey"));
    auto model = makeModel();
    ASSERT_TRUE(test::spinUntil(
        [&] { return models->state(LocalWhisperModel::base).stateCase() == ModelState::Case::failed; }));
    // The model's copy of the fallback state is refreshed from the manager by hand here.
    model->setLocalModelState(OnboardingModel::baseModelState());
    EXPECT_EQ(model->localFallbackStatusText(),
              QStringLiteral("Couldn't finish setting up the on-device fallback yet."));

    model->retryLocalSetup();
    // The retry makes a second repository request.
    EXPECT_EQ(repository->requests().size(), 2u);
    EXPECT_EQ(model->localModelState(), ModelState::downloading(0));
    EXPECT_TRUE(defaults->boolValue(Settings::localFallbackPreparationStarted.key()));
}

TEST_F(OnboardingModelTest, FallbackStatusTextFollowsTheModelState)
{
    // Whole percents are truncated, so 0.289 gives 28. Yet 0.29 and 0.57, whose products with 100
    // fall just below 29 and 57 in double arithmetic, still show 29 and 57. Zero percent, negative
    // progress and NaN show no number, and progress above 1 is capped at 100%.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        ModelState state;
        QString text;
    } cases[] = {
        {ModelState::downloading(0), QStringLiteral("Preparing on-device fallback…")},
        {ModelState::downloading(0.004), QStringLiteral("Preparing on-device fallback…")},
        {ModelState::downloading(0.01), QStringLiteral("Preparing on-device fallback… 1%")},
        {ModelState::downloading(0.29), QStringLiteral("Preparing on-device fallback… 29%")},
        {ModelState::downloading(0.57), QStringLiteral("Preparing on-device fallback… 57%")},
        {ModelState::downloading(0.289), QStringLiteral("Preparing on-device fallback… 28%")},
        {ModelState::downloading(0.5), QStringLiteral("Preparing on-device fallback… 50%")},
        {ModelState::downloading(1.0), QStringLiteral("Preparing on-device fallback… 100%")},
        {ModelState::downloading(1.7), QStringLiteral("Preparing on-device fallback… 100%")},
        {ModelState::downloading(-0.3), QStringLiteral("Preparing on-device fallback…")},
        {ModelState::downloading(nan), QStringLiteral("Preparing on-device fallback…")},
        {ModelState::failed(QStringLiteral("disk full")),
         QStringLiteral("Couldn't finish setting up the on-device fallback yet.")},
        {ModelState::notDownloaded(), QStringLiteral("Preparing on-device fallback in the background.")},
        {ModelState::preparing(), QStringLiteral("Preparing on-device fallback for your computer…")},
        {ModelState::ready(), QStringLiteral("On-device fallback ready.")},
    };
    auto model = makeModel();
    for (const auto &c : cases) {
        model->setLocalModelState(c.state);
        EXPECT_EQ(model->localFallbackStatusText(), c.text) << c.text.toStdString();
    }
}

TEST_F(OnboardingModelTest, GrantsAreReadAtCreationAndOnEveryRefresh)
{
    // The microphone is denied and input is granted; accessibility keeps the fake's unset value
    // and reads as not granted.
    grants.mic = Mic::denied;
    grants.input = true;
    auto model = makeModel();
    EXPECT_EQ(model->micStatus(), Mic::denied);
    EXPECT_TRUE(model->inputMonitoringGranted());
    EXPECT_FALSE(model->accessibilityGranted());

    int notified = 0;
    // Counts notifications for reads of accessibilityGranted, to tell whether a refresh really
    // changed it.
    withObservationTracking([&] { (void)model->accessibilityGranted(); }, [&] { ++notified; });
    model->refreshPermissions();
    EXPECT_EQ(notified, 0) << "an unchanged grant notifies nobody";
    grants.access = true;
    grants.input = false;
    model->refreshPermissions();
    // Only the accessibility change counts here, since only that property was read inside the
    // tracking block.
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(model->accessibilityGranted());
    EXPECT_FALSE(model->inputMonitoringGranted());

    grants.mic = Mic::undetermined;
    model->refreshPermissions();
    // With the status undetermined the model asks; the fake counts the request and grants it.
    test::await(model->requestMicrophoneAccess());
    EXPECT_EQ(grants.microphoneRequests, 1);
    EXPECT_EQ(model->micStatus(), Mic::granted);
}

// The accessibility bus's launcher may stall: its answer is awaited, one question at a time
// however many polls come meanwhile, and a question left without an answer keeps the grant as
// last known. A model that goes while a question waits ends it.
TEST_F(OnboardingModelTest, AccessibilityIsAwaitedOneQuestionAtATime)
{
    // The fake keeps each accessibility question waiting until answerAccessibility is called.
    grants.holdsAccessibilityAnswers = true;
    auto model = makeModel();
    model->refreshPermissions();
    model->refreshPermissions();
    // The second refresh asks nothing while the first question waits.
    EXPECT_EQ(grants.accessibilityQuestions, 1);
    EXPECT_FALSE(model->accessibilityGranted());

    grants.access = true;
    grants.answerAccessibility();
    ASSERT_TRUE(test::spinUntil([&] { return model->accessibilityGranted(); }));

    grants.access = false;
    // From here on, the fake ends questions without an answer.
    grants.answersAccessibilityQuestions = false;
    model->refreshPermissions();
    EXPECT_EQ(grants.accessibilityQuestions, 2);
    grants.answerAccessibility();
    // The next question is asked once the last one has its (missing) answer.
    ASSERT_TRUE(test::spinUntil([&] {
        model->refreshPermissions();
        return grants.accessibilityQuestions == 3;
    }));
    // The grant stays as last known, although the fake now says false.
    EXPECT_TRUE(model->accessibilityGranted()) << "no answer changes nothing";
    model.reset();
}

} // namespace
} // namespace wendle
