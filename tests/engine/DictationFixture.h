/*
 * Builds a DictationManager for tests from the real recording, keychain, paste, history, model and
 * network services, each standing on fakes and on folders inside one temporary directory. SetUp
 * creates the services in the order they depend on each other and hands the manager raw pointers
 * plus lambdas that look up the models and network through the fixture. The two transcriber
 * factories record what each request was built with in cloudRequests and localLanguages before
 * handing out an engine from cloud or local, so tests can check both the answer and what was
 * asked. The helpers change key, network and local-model state between steps.
 */
#pragma once

#include "engine/DictationManager.h"
#include "engine/FocusPaster.h"
#include "engine/KeychainService.h"
#include "engine/ModelManager.h"
#include "engine/NetworkMonitor.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/RecordingService.h"
#include "engine/Settings.h"
#include "support/FakeAudioRecorder.h"
#include "support/FakeClock.h"
#include "support/FakeMicrophonePermission.h"
#include "support/FakeModelRepository.h"
#include "support/FakeFocusInspector.h"
#include "support/FakeKeyPoster.h"
#include "support/FakePasteboard.h"
#include "support/FakeReachabilitySource.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSoundPlayer.h"
#include "support/FakeSpeechRecognizerFactory.h"
#include "support/FakeTranscriber.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace wendle::test {

// A dictation manager over fakes: a scripted recorder and microphone, a keyring in memory, a
// clipboard of its own, the model manager over a folder of its own with a fake hub and
// recognizer, a network path the test decides, and two scripted engines (cloud and device).
class DictationFixture : public ::testing::Test {
protected:
    // The arguments one cloud transcriber was made with; language and prompt stay empty when the
    // manager passes none.
    struct CloudRequest {
        QString apiKey;
        QString model;
        std::optional<QString> language;
        std::optional<QString> prompt;
    };

    void SetUp() override
    {
        // A temporary directory that failed would leave every path below pointing nowhere, so the
        // test stops here instead.
        ASSERT_TRUE(dir.isValid());
        // Starts both engines and both request logs from their defaults, so the local engine
        // answers with text that differs from the cloud one and a test can tell which engine
        // spoke.
        resetEngines();
        // Delivery leaves the text on the clipboard: the paste itself is the paster's concern.
        defaults->set(Settings::pasteAtCursor.key(), false);
        recorder = std::make_shared<FakeAudioRecorder>();
        permission = std::make_shared<FakeMicrophonePermission>();
        recordingService = std::make_unique<RecordingService>(recorder, permission, dir.filePath(QStringLiteral("recordings")));
        keychain = std::make_unique<KeychainService>(KeychainService::defaultService(), secrets);
        pasteboard = std::make_shared<FakePasteboard>();
        paster = std::make_unique<FocusPaster>(pasteboard, std::make_shared<FakeFocusInspector>(), std::make_shared<FakeKeyPoster>());
        recents = std::make_unique<RecentTranscriptStore>(*defaults);
        repository = std::make_shared<FakeModelRepository>();
        recognizers = std::make_shared<FakeSpeechRecognizerFactory>();
        models = std::make_unique<ModelManager>(repository, recognizers, modelsRoot());
        auto source = std::make_unique<FakeReachabilitySource>();
        // A non-owning pointer is kept before ownership moves into the monitor, so setOnline can
        // still feed the source; it is valid while network lives.
        reachability = source.get();
        network = std::make_unique<NetworkMonitor>(std::move(source));

        // The manager is declared last among the members, so it is destroyed first, before the
        // services it points at.
        manager = std::make_unique<DictationManager>(DictationManager::Services{
            .recordingService = recordingService.get(),
            .keychain = keychain.get(),
            .focusPaster = paster.get(),
            .recentTranscripts = recents.get(),
            .soundPlayer = &sound,
            .modelManager = [this]() -> ModelManager & { return *models; },
            .networkMonitor = [this]() -> NetworkMonitor & { return *network; },
            .transcriberFactory = [this](const QString &key, const QString &model, const std::optional<QString> &language,
                                         const std::optional<QString> &prompt) {
                // The request is logged before the engine is made, so even a request whose engine
                // then fails is counted here.
                cloudRequests.push_back({key, model, language, prompt});
                return cloud.make();
            },
            .localTranscriberFactory = [this](std::shared_ptr<SpeechRecognizer>, const std::optional<QString> &language) {
                localLanguages.push_back(language);
                return local.make();
            },
        });
    }

    QString modelsRoot() const { return dir.filePath(QStringLiteral("models")); }

    void saveApiKey(const QString &key) { keychain->save(KeychainAccount::openAIAPIKey(), key); }
    void removeApiKey() { keychain->deleteItem(KeychainAccount::openAIAPIKey()); }

    // Delivers the reachability change, then runs the event loop until the monitor reports it, so
    // the next step sees the new network state.
    void setOnline(bool online)
    {
        reachability->deliver(online);
        ASSERT_TRUE(spinUntil([&] { return network->isOnline() == online; }));
    }

    // Ready: the base model lies on disk and is selected. Not ready: a size that is not on
    // disk is selected.
    void setLocalModelReady(bool ready)
    {
        // The folder of the base variant; only base is ever written, so selecting any other size
        // leaves the model not ready.
        const QString folder = QDir(modelsRoot()).filePath(ModelManager::variantName(LocalWhisperModel::base));
        // The folder is written once and the manager refreshed only then, so repeated calls only
        // change the selected size.
        if (!QFile::exists(folder)) {
            FakeModelRepository::writeVariantFolder(folder);
            models->refresh();
        }
        defaults->set(Settings::localWhisperModel.key(), ready ? QStringLiteral("base") : QStringLiteral("small"));
    }

    // Deletes every model, then recreates the empty root so the manager's later refresh and
    // downloads still find it.
    void removeLocalModels()
    {
        QDir(modelsRoot()).removeRecursively();
        QDir().mkpath(modelsRoot());
        models->refresh();
    }

    void resetEngines()
    {
        // Fresh engines also drop any failure, delay and recorded files a previous step left
        // behind.
        cloud = FakeEngine{};
        local = FakeEngine{};
        local.text = QStringLiteral("from the device");
        cloudRequests.clear();
        localLanguages.clear();
    }

    // A file the engines are given; they do not read it.
    QUrl recordingFile() const { return QUrl::fromLocalFile(dir.filePath(QStringLiteral("audio.m4a"))); }

    // SetUp turned pasteAtCursor off, so every delivery in these tests is clipboard-only for that
    // reason.
    FocusPaster::DeliveryMode deliveredMode() const
    {
        return FocusPaster::DeliveryMode::clipboardOnly(FocusPaster::ClipboardReason::userDisabled);
    }
    // Each delivery changes the clipboard once, so its change count counts deliveries.
    int deliveries() const { return int(pasteboard->changeCount()); }

    ScopedDefaults defaults;
    FakeClock clock;
    QTemporaryDir dir;
    std::shared_ptr<FakeAudioRecorder> recorder;
    std::shared_ptr<FakeMicrophonePermission> permission;
    std::unique_ptr<RecordingService> recordingService;
    FakeSecretStore secrets;
    std::unique_ptr<KeychainService> keychain;
    std::shared_ptr<FakePasteboard> pasteboard;
    std::unique_ptr<FocusPaster> paster;
    std::unique_ptr<RecentTranscriptStore> recents;
    std::shared_ptr<FakeModelRepository> repository;
    std::shared_ptr<FakeSpeechRecognizerFactory> recognizers;
    std::unique_ptr<ModelManager> models;
    // Owned by network, set in SetUp.
    FakeReachabilitySource *reachability = nullptr;
    std::unique_ptr<NetworkMonitor> network;
    FakeSoundPlayer sound;
    FakeEngine cloud;
    FakeEngine local;
    std::vector<CloudRequest> cloudRequests;
    std::vector<std::optional<QString>> localLanguages;
    // Declared after every service it uses.
    std::unique_ptr<DictationManager> manager;
};

} // namespace wendle::test
