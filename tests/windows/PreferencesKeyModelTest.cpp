// The preferences' API key logic over the engine's fakes: a keyring in memory, virtual time,
// and a local server in place of the OpenAI host whose answers the test holds and releases.

#include "PreferencesKeyModel.h"

#include "engine/KeychainService.h"
#include "engine/Settings.h"
#include "support/FakeClock.h"
#include "support/FakeOpenAIHost.h"
#include "support/FakeSecretStore.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>

namespace wendle {

// Lets gtest print validation states in failure messages. The names are indexed by the case's
// integer value, so their order must match the case enumeration; invalid also prints its message.
inline void PrintTo(const PreferencesKeyValidationState &state, std::ostream *os)
{
    static const char *const names[] = {"invalid", "idle", "checking", "valid"};
    *os << names[int(state.stateCase)];
    if (state.stateCase == PreferencesKeyValidationState::Case::invalid)
        *os << "(\"" << state.message.toStdString() << "\")";
}

namespace {

using namespace Qt::StringLiterals;
using test::ScriptedReply;
using KeyState = PreferencesKeyValidationState;

// The message the model shows when the service answers 401 for a key.
const QString rejected = u"OpenAI rejected this key. Copy a valid API key and try again."_s;
// Body of a successful models listing; its content is never inspected.
const QByteArray accepted = R"({"data":[]})";

class PreferencesKeyModelTest : public ::testing::Test {
protected:
    PreferencesKeyModelTest()
    {
        // The clock is fixed at one moment, so the saved-at stamp can be compared exactly.
        clock.setNow(savedMoment);
        // The key "sk-bad" gets 401 and any other key gets 200. With holdAnswers set, the answer
        // is held on the server until the test releases it.
        host.server.route("GET", "/v1/models", [this](const test::RecordedRequest &request) {
            if (holdAnswers)
                return ScriptedReply::held(request.header("Authorization") == "Bearer sk-bad" ? 401 : 200,
                                           accepted);
            if (request.header("Authorization") == "Bearer sk-bad")
                return ScriptedReply::with(401, {});
            return ScriptedReply::json(200, accepted);
        });
    }

    std::unique_ptr<PreferencesKeyModel> shown()
    {
        auto model = std::make_unique<PreferencesKeyModel>();
        // Showing starts the keyring read; settling lets it finish, so a found key's check request
        // has already been sent when this returns.
        model->handleAppear();
        test::settleKeyring();
        return model;
    }
    void store(const QString &key)
    {
        // Blocks until the asynchronous keyring operation ends.
        wendle::test::await(KeychainService().save(KeychainAccount::openAIAPIKey(), key));
    }
    std::optional<QString> stored() const
    {
        return wendle::test::await(KeychainService().read(KeychainAccount::openAIAPIKey()));
    }
    static void save(PreferencesKeyModel &model, const QString &typed)
    {
        model.setApiKeyInput(typed);
        model.saveKey();
    }
    // Until every check and save started so far has ended, the model alive or not.
    void settle(const std::shared_ptr<const int> &running)
    {
        test::settleKeyring();
        ASSERT_TRUE(test::spinUntil([&] { return *running == 0; }));
    }
    // Authorization header of the most recent request; at least one request must have been
    // recorded.
    QByteArray lastBearer() const { return host.server.requests().back().header("Authorization"); }

    const QDateTime savedMoment{QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC};
    double savedSeconds() const { return double(savedMoment.toSecsSinceEpoch()); }

    test::ScopedDefaults defaults;
    test::FakeClock clock;
    test::ScopedSecretStore secrets;
    test::FakeOpenAIHost host;
    // The route reads this flag per request, so changing it affects only requests made afterwards.
    bool holdAnswers = false;
};

TEST_F(PreferencesKeyModelTest, EachShowingStartsFromTheKeyringAndChecksAStoredKey)
{
    // A key that trims to empty counts as no key, and an unreadable keyring shows the same idle
    // state with an empty field. A found key is trimmed both in the field and in the request.
    const struct {
        const char *name;
        std::optional<QString> inKeyring;
        bool unreadable;
        KeyState outcome;
        QString input;
    } cases[] = {
        {"no key", {}, false, KeyState::idle(), {}},
        {"blank key", u" \n\t"_s, false, KeyState::idle(), {}},
        {"keyring cannot be read", u"sk-hidden"_s, true, KeyState::idle(), {}},
        {"accepted, trimmed", u"  sk-good\n"_s, false, KeyState::valid(), u"sk-good"_s},
        {"rejected", u"sk-bad"_s, false, KeyState::invalid(rejected), u"sk-bad"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (*secrets).failWith(std::nullopt);
        (*secrets).items.clear();
        // Each case starts with no injected failure, an empty keyring and no recorded requests.
        host.server.clearRequests();
        if (c.inKeyring)
            store(*c.inKeyring);
        // The failure is injected after storing, so only the model's read fails.
        if (c.unreadable)
            (*secrets).failWith(5);
        // The check's answer waits until the state while checking has been read: the settling of
        // the keyring's read would otherwise let a quick answer in first.
        holdAnswers = true;
        auto model = shown();
        // Every case that ends idle found no key; those cases leave the field open for typing and
        // send no check.
        const bool keyFound = c.outcome != KeyState::idle();
        EXPECT_EQ(model->apiKeyInput(), c.input);
        EXPECT_EQ(model->keyEditing(), !keyFound) << "a stored key is locked until the pencil";
        EXPECT_EQ(model->keyState(), keyFound ? KeyState::checking() : KeyState::idle());
        if (keyFound) {
            // Exactly one answer, the stored key's check, is held and then released.
            ASSERT_TRUE(host.server.waitForRequests(1));
            EXPECT_EQ(host.server.releaseHeld(), 1);
        }
        settle(model->runningKeyTasks());
        EXPECT_EQ(model->keyState(), c.outcome);
        EXPECT_EQ(model->apiKeyStored(), keyFound);
        EXPECT_EQ(host.server.requests().size(), keyFound ? 1 : 0);
        if (keyFound) {
            EXPECT_EQ(lastBearer(), "Bearer " + c.input.toLatin1());
        }
    }
    (*secrets).failWith(std::nullopt);
    // The last case leaves its key in the keyring: a rejection by the service does not delete the
    // stored key.
    EXPECT_EQ(stored(), u"sk-bad"_s) << "a rejected stored key stays stored";
}

TEST_F(PreferencesKeyModelTest, ASavedKeyIsTrimmedStoredAndStampedWithTheClock)
{
    auto model = shown();
    QSignalSpy focus(model.get(), &PreferencesKeyModel::focusRequested);
    save(*model, u"  sk-new-key \n"_s);
    // The state reads as checking immediately after saving, before any event loop runs.
    EXPECT_EQ(model->keyState(), KeyState::checking());
    settle(model->runningKeyTasks());
    EXPECT_EQ(lastBearer(), "Bearer sk-new-key");
    EXPECT_EQ(stored(), u"sk-new-key"_s);
    // The saved-at setting is stamped with the fake clock's time in epoch seconds.
    EXPECT_EQ(Settings::apiKeySavedAt.read(), savedSeconds());
    EXPECT_EQ(model->apiKeyInput(), u"sk-new-key"_s);
    EXPECT_EQ(model->keyState(), KeyState::valid());
    EXPECT_TRUE(model->apiKeyStored());
    EXPECT_FALSE(model->keyEditing());
    EXPECT_FALSE(model->keyVisible()) << "saving leaves the display as it was";
    ASSERT_EQ(focus.size(), 1);
    // A successful save asks for focus with false as its argument; the failure cases below receive
    // true.
    EXPECT_EQ(focus.front().front(), QVariant(false));
}

TEST_F(PreferencesKeyModelTest, AFailedSaveKeepsTheStoredKeyAndOpensTheField)
{
    const struct {
        const char *name;
        QString typed;
        bool keyringFails;
        QString message;
    } cases[] = {
        {"rejected by the service", u"sk-bad"_s, false, rejected},
        {"refused by the keyring", u"sk-fine"_s, true, u"Keyring error -25"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (*secrets).failWith(std::nullopt);
        store(u"sk-old"_s);
        // A distinct saved-at value makes it detectable whether a failed save overwrote it.
        Settings::apiKeySavedAt.write(1.0);
        auto model = shown();
        settle(model->runningKeyTasks());
        model->startEditing();
        QSignalSpy focus(model.get(), &PreferencesKeyModel::focusRequested);
        // The keyring failure is injected only after the initial read and check, so only the save
        // fails.
        if (c.keyringFails)
            (*secrets).failWith(-25);
        save(*model, c.typed);
        settle(model->runningKeyTasks());
        EXPECT_EQ(model->keyState(), KeyState::invalid(c.message));
        EXPECT_EQ(model->apiKeyInput(), c.typed) << "the text stays as typed";
        EXPECT_TRUE(model->keyEditing());
        EXPECT_TRUE(model->keyVisible());
        ASSERT_EQ(focus.size(), 1);
        EXPECT_EQ(focus.front().front(), QVariant(true));
        (*secrets).failWith(std::nullopt);
        EXPECT_EQ(stored(), u"sk-old"_s);
        EXPECT_EQ(Settings::apiKeySavedAt.read(), 1.0);
    }
}

TEST_F(PreferencesKeyModelTest, SavingABlankFieldDeletesTheKey)
{
    store(u"sk-going"_s);
    Settings::apiKeySavedAt.write(1700000000.0);
    auto model = shown();
    model->startEditing();
    save(*model, u"   "_s);
    test::settleKeyring();
    EXPECT_EQ(stored(), std::nullopt);
    // Deleting the key resets the saved-at setting to zero.
    EXPECT_EQ(Settings::apiKeySavedAt.read(), 0.0);
    EXPECT_EQ(model->apiKeyInput(), QString());
    EXPECT_TRUE(model->keyEditing());
    EXPECT_FALSE(model->apiKeyStored());
    // The check of the deleted key, started when the pane showed, changes nothing when it ends.
    settle(model->runningKeyTasks());
    EXPECT_EQ(model->keyState(), KeyState::idle());
}

// A keyring that cannot delete the key leaves it stored, and sent with every dictation: the pane
// keeps showing it, locked, with the keyring's failure as the setup shows it, and its save time.
TEST_F(PreferencesKeyModelTest, ABlankSaveTheKeyringRefusesKeepsTheKeyShownWithTheFailure)
{
    store(u"sk-staying"_s);
    Settings::apiKeySavedAt.write(1700000000.0);
    auto model = shown();
    settle(model->runningKeyTasks());
    model->startEditing();
    model->setApiKeyInput(QString());
    (*secrets).failWith(5);
    model->saveKey();
    test::settleKeyring();
    (*secrets).failWith(std::nullopt);

    EXPECT_EQ(stored(), u"sk-staying"_s);
    EXPECT_EQ(Settings::apiKeySavedAt.read(), 1700000000.0);
    EXPECT_TRUE(model->apiKeyStored());
    EXPECT_EQ(model->apiKeyInput(), u"sk-staying"_s);
    EXPECT_FALSE(model->keyEditing());
    // The status shows the keyring's own description of status 5, and the field locks again over
    // the kept key.
    EXPECT_EQ(model->keyState(), KeyState::invalid(KeychainError::unhandled(5).errorDescription()));
}

// A tab switch shows the pane again while the typed key is checked. The key stored before is
// one the service rejects, so a late answer about it would show up in the status.
TEST_F(PreferencesKeyModelTest, ASaveInFlightIsStoredAndShownAcrossATabSwitch)
{
    store(u"sk-bad"_s);
    auto model = shown();
    settle(model->runningKeyTasks());
    // The first check, made while showing, was answered without holding; only later requests are
    // held.
    holdAnswers = true;
    model->startEditing();
    save(*model, u"sk-new"_s);
    model->handleAppear();
    test::settleKeyring();
    EXPECT_EQ(model->apiKeyInput(), u"sk-bad"_s) << "a showing drops the unsaved edit";
    // Three requests were made: the first showing's check, the save's check and the second
    // showing's check. Only the last two were held, so two are released.
    ASSERT_TRUE(host.server.waitForRequests(3));
    EXPECT_EQ(host.server.releaseHeld(), 2);
    settle(model->runningKeyTasks());
    EXPECT_EQ(stored(), u"sk-new"_s);
    EXPECT_EQ(Settings::apiKeySavedAt.read(), savedSeconds());
    EXPECT_EQ(model->apiKeyInput(), u"sk-new"_s);
    EXPECT_EQ(model->keyState(), KeyState::valid());
    EXPECT_FALSE(model->keyEditing());
}

TEST_F(PreferencesKeyModelTest, ASaveInFlightIsStoredWhenThePaneIsGone)
{
    holdAnswers = true;
    auto model = shown();
    save(*model, u"sk-new"_s);
    // The counter is taken before the model is destroyed, so the save's completion can still be
    // awaited afterwards.
    const std::shared_ptr<const int> running = model->runningKeyTasks();
    ASSERT_TRUE(host.server.waitForRequests(1));
    model.reset();
    host.server.releaseHeld();
    settle(running);
    EXPECT_EQ(stored(), u"sk-new"_s);
    EXPECT_EQ(Settings::apiKeySavedAt.read(), savedSeconds());
}

// Both answers arrive after the later action, the slow save's last: a later save or delete
// wins, also one made in the next preferences window.
TEST_F(PreferencesKeyModelTest, ALaterSaveOrDeleteReplacesASaveInFlight)
{
    const struct {
        const char *name;
        bool nextWindow;
        QString later; // blank deletes
        std::optional<QString> outcome;
    } cases[] = {
        {"later save, same pane", false, u"sk-second"_s, u"sk-second"_s},
        {"later delete, same pane", false, u"  "_s, std::nullopt},
        {"later save, next window", true, u"sk-second"_s, u"sk-second"_s},
        {"later delete, next window", true, u""_s, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (*secrets).items.clear();
        host.server.clearRequests();
        holdAnswers = true;
        auto pane = shown();
        save(*pane, u"sk-first"_s);
        ASSERT_TRUE(host.server.waitForRequests(1));
        // The counter of the first pane is kept, because the next-window cases destroy that model.
        const std::shared_ptr<const int> slow = pane->runningKeyTasks();
        if (c.nextWindow)
            pane = shown(); // the first window closed, its model gone
        // Later answers are not held, so the later save or delete finishes while the first save's
        // answer still waits.
        holdAnswers = false;
        save(*pane, c.later);
        ASSERT_TRUE(test::spinUntil([&] { return pane->keyState() != KeyState::checking(); }));
        // Releases the slow first save's answer only after the later action has ended.
        EXPECT_EQ(host.server.releaseHeld(), 1);
        settle(slow);
        EXPECT_EQ(stored(), c.outcome);
        EXPECT_EQ(pane->apiKeyInput(), c.outcome.value_or(QString()));
        EXPECT_EQ(pane->keyState(), c.outcome ? KeyState::valid() : KeyState::idle());
    }
}

// The service never answers: the check of the stored key ends with the model, before any
// event loop runs (as when the window goes with the program), and its request is dropped.
TEST_F(PreferencesKeyModelTest, ACheckStillWaitingEndsWithTheModelAndDropsItsRequest)
{
    // Replaces the default route, so no check is ever answered.
    host.server.route("GET", "/v1/models", ScriptedReply::hang());
    store(u"sk-stored"_s);
    auto model = shown();
    ASSERT_TRUE(host.server.waitForRequests(1));
    const std::shared_ptr<const int> running = model->runningKeyTasks();
    ASSERT_EQ(*running, 1);
    model.reset();
    // Destroying the model ends its check at once, dropping the counter to zero without any event
    // loop running.
    EXPECT_EQ(*running, 0);
    // The dropped request closes its connection on the server side shortly after.
    EXPECT_TRUE(test::spinUntil([&] { return host.server.openConnectionCount() == 0; }));
}

TEST_F(PreferencesKeyModelTest, ALateCheckOfAKeyDeletedElsewhereChangesNothing)
{
    holdAnswers = true;
    store(u"sk-doomed"_s);
    auto model = shown();
    ASSERT_TRUE(host.server.waitForRequests(1));
    // Deleted by the onboarding while the check runs; the tab is shown again.
    wendle::test::await(KeychainService().deleteItem(KeychainAccount::openAIAPIKey()));
    model->handleAppear();
    // The held answer would report the deleted key as valid; the model must ignore it.
    host.server.releaseHeld();
    settle(model->runningKeyTasks());
    EXPECT_EQ(model->keyState(), KeyState::idle());
    EXPECT_FALSE(model->apiKeyStored());
}

TEST(PreferencesKeyCaptionTest, SavedTimeInTheLocaleShortFormats)
{
    const QDateTime moment(QDate(2024, 1, 2), QTime(15, 4));
    const double seconds = double(moment.toSecsSinceEpoch());
    const QString english = PreferencesKeyModel::savedKeyCaption(seconds, QLocale(u"en_US"_s));
    EXPECT_TRUE(english.startsWith(u"Saved 1/2/24"_s)) << english.toStdString();
    EXPECT_TRUE(english.contains(u"3:04"_s)) << english.toStdString();
    // The German locale gives the exact short date and 24-hour time; the US English result is
    // checked only by its start and its time.
    EXPECT_EQ(PreferencesKeyModel::savedKeyCaption(seconds, QLocale(u"de_DE"_s)), u"Saved 02.01.24 15:04"_s);
    // Zero, negative and NaN save times all mean no known save time and fall back to the plain
    // keyring caption.
    for (double none : {0.0, -5.0, std::nan("")})
        EXPECT_EQ(PreferencesKeyModel::savedKeyCaption(none, QLocale(u"de_DE"_s)), u"Stored in keyring"_s);
}

} // namespace
} // namespace wendle
