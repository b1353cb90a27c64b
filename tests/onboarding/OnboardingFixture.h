#pragma once

#include "support/FakeSystemGrants.h"

#include "engine/DictationManager.h"
#include "engine/KeychainService.h"
#include "engine/ModelManager.h"
#include "engine/Settings.h"
#include "onboarding/OnboardingModel.h"
#include "support/FakeClock.h"
#include "support/FakeModelRepository.h"
#include "support/FakeOpenAIHost.h"
#include "support/FakeSecretStore.h"

#include "support/FakeSpeechRecognizerFactory.h"
#include "support/TestSupport.h"
#include <QThreadPool>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

namespace wendle {

inline void PrintTo(const OnboardingKeyValidationState &state, std::ostream *os)
{
    static const char *const names[] = {"invalid", "idle", "checking", "valid"};
    *os << names[int(state.stateCase())];
    if (state.is(OnboardingKeyValidationState::Case::invalid))
        *os << "(\"" << state.message().toStdString() << "\")";
}

inline void PrintTo(const ModelManager::State &state, std::ostream *os)
{
    static const char *const names[] = {"downloading", "failed", "notDownloaded", "preparing", "ready"};
    *os << names[int(state.stateCase())];
    if (state.isDownloading())
        *os << "(" << state.progress() << ")";
}

} // namespace wendle

namespace wendle::test {

// The onboarding over the engine's fakes: a settings store and keyring in memory, the grants
// the test decides, virtual time, a model manager over a folder of its own with a scripted
// hub, and a local server in place of the OpenAI host.
class OnboardingFixture : public ::testing::Test {
protected:
    using KeyState = OnboardingKeyValidationState;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        useSecrets.emplace(secrets);
        repository = std::make_shared<FakeModelRepository>();
        // Downloads wait for the test unless it scripts them otherwise.
        FakeModelRepository::Script waits;
        waits.outcome = FakeModelRepository::Outcome::hang;
        repository->setDefaultScript(waits);
        models = std::make_unique<ModelManager>(repository, std::make_shared<FakeSpeechRecognizerFactory>(),
                                                dir.filePath(QStringLiteral("models")));
        useModels.emplace(*models);
        useDictation.emplace(dictation);
        host.server.route("GET", "/v1/models", [this](const RecordedRequest &request) {
            auto found = answers.find(request.header("Authorization").mid(7));
            if (found == answers.end() || found->second.empty())
                return ScriptedReply::json(200, R"({"data":[]})");
            ScriptedReply reply = found->second.front();
            if (found->second.size() > 1)
                found->second.pop_front();
            return reply;
        });
    }

    void TearDown() override
    {
        useDictation.reset();
        useModels.reset();
        useSecrets.reset();
    }

    void saveKey(const QString &key)
    {
        wendle::test::await(KeychainService().save(KeychainAccount::openAIAPIKey(), key));
    }
    std::optional<QString> savedKey() const
    {
        return wendle::test::await(KeychainService().read(KeychainAccount::openAIAPIKey()));
    }

    std::shared_ptr<OnboardingModel> makeModel()
    {
        auto model = std::make_shared<OnboardingModel>();
        // Until the key read at creation has been applied: the entry opens, or the check starts.
        SecretStore::workers().waitForDone();
        EXPECT_TRUE(spinUntil(
            [&] { return model->showsKeyEntry() || !model->storedKeyState().is(KeyState::Case::idle); }));
        return model;
    }

    // What the API key step does on each keystroke.
    static void type(OnboardingModel &model, const QString &text)
    {
        model.setApiKeyInput(text);
        model.apiKeyInputDidChange();
    }

    // Until every check the model started has ended, results applied or dropped.
    static void settle(const std::shared_ptr<const int> &running)
    {
        settleKeyring();
        ASSERT_TRUE(spinUntil([&] { return *running == 0; }));
    }
    void settle(OnboardingModel &model) { settle(model.runningKeyChecks()); }

    // Runs a debounced check to its end.
    void finishDraftCheck(OnboardingModel &model)
    {
        clock.advance(OnboardingModel::draftCheckDelay);
        settle(model);
    }

    qsizetype keyRequests() const { return host.server.requests().size(); }

    static QString heldKey() { return QStringLiteral("sk-held"); }

    ScopedDefaults defaults;
    FakeClock clock;
    QTemporaryDir dir;
    FakeSecretStore secrets;
    FakeSystemGrants grants;
    std::shared_ptr<FakeModelRepository> repository;
    std::unique_ptr<ModelManager> models;
    DictationManager dictation{DictationManager::Services{}};
    FakeOpenAIHost host;
    // The answers for a key (as sent in the bearer header), one per request, the last one
    // repeated; every other key is accepted.
    std::map<QByteArray, std::deque<ScriptedReply>> answers;
    std::optional<Shared<SecretStore>::Override> useSecrets;
    std::optional<Shared<ModelManager>::Override> useModels;
    std::optional<Shared<DictationManager>::Override> useDictation;
};

} // namespace wendle::test
