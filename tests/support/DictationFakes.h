#pragma once

#include "engine/DictationManager.h"
#include "engine/FocusPaster.h"
#include "engine/KeychainService.h"
#include "engine/ModelManager.h"
#include "engine/NetworkMonitor.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/RecordingService.h"
#include "support/FakeAudioRecorder.h"
#include "support/FakeClock.h"
#include "support/FakeKeyPoster.h"
#include "support/FakeMicrophonePermission.h"
#include "support/FakeModelRepository.h"
#include "support/FakePasteboard.h"
#include "support/FakeReachabilitySource.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSoundPlayer.h"
#include "support/FakeSpeechRecognizerFactory.h"
#include "support/FakeTranscriber.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace wendle::test {

// A dictation manager over fakes: a scripted recorder and microphone, a keyring in memory, a
// clipboard of its own, the model manager over a folder of its own with a fake hub and
// recognizer, a network path the owner decides, two scripted engines (cloud and device), a
// throw-away settings store and virtual time. Delivery leaves the text on the clipboard: the
// paste itself is the paster's concern.
class DictationFakes {
public:
    struct CloudRequest {
        QString apiKey;
        QString model;
        std::optional<QString> language;
        std::optional<QString> prompt;
    };

    // The settings are kept in memory, or in the settings file at settingsFile when one is named.
    explicit DictationFakes(const QString &settingsFile = {});
    ~DictationFakes();
    DictationFakes(const DictationFakes &) = delete;
    DictationFakes &operator=(const DictationFakes &) = delete;

    QString modelsRoot() const;
    void saveApiKey(const QString &key);
    void removeApiKey();

    // Ready: the base model lies on disk and is selected. Not ready: a size that is not on
    // disk is selected.
    void setLocalModelReady(bool ready);
    void removeLocalModels();
    void resetEngines();

    // A file the engines are given; they do not read it.
    QUrl recordingFile() const;
    int deliveries() const { return int(pasteboard->changeCount()); }

    // Lets the keyring calls made so far answer (they run on workers, and their answers come
    // through the event loop), so that a dictation waiting on the key goes on to its engine.
    static void settleKeyring();
    // Holds the key with someone speaking; the release is the caller's.
    void record();
    // One whole dictation whose transcript is text; true when it succeeded.
    bool dictate(const QString &text);

    ScopedDefaults defaults;
    FakeClock clock;
    QTemporaryDir dir;
    std::shared_ptr<FakeAudioRecorder> recorder;
    std::shared_ptr<FakeMicrophonePermission> permission;
    std::unique_ptr<RecordingService> recordingService;
    FakeSecretStore secrets;
    std::unique_ptr<KeychainService> keychain;
    std::shared_ptr<FakePasteboard> pasteboard;
    std::shared_ptr<FakeKeyPoster> keys;
    std::unique_ptr<FocusPaster> paster;
    std::unique_ptr<RecentTranscriptStore> recents;
    std::shared_ptr<FakeModelRepository> repository;
    std::shared_ptr<FakeSpeechRecognizerFactory> recognizers;
    std::unique_ptr<ModelManager> models;
    FakeReachabilitySource *reachability = nullptr;
    std::unique_ptr<NetworkMonitor> network;
    FakeSoundPlayer sound;
    FakeEngine cloud;
    FakeEngine local;
    std::vector<CloudRequest> cloudRequests;
    std::vector<std::optional<QString>> localLanguages;
    int cloudConnectionsPrepared = 0;
    // The cloud engine is the real client (on the host WENDLE_OPENAI_BASE_URL names), and
    // recording starts prepare its connection.
    bool realCloud = false;
    std::unique_ptr<DictationManager> manager;
};

} // namespace wendle::test
