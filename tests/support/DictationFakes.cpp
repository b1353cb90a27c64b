/*
 * Builds a DictationManager entirely over fakes and holds every service it needs as members, so a
 * test can reach and steer each one. The manager's factory callbacks record what was asked of them
 * (cloudRequests, localLanguages, cloudConnectionsPrepared). They hand out the FakeEngine
 * transcribers, or the real cloud client when realCloud is set. The helpers put the keychain and
 * local models into a wanted state and drive one dictation from recording to transcript.
 */
#include "DictationFakes.h"

#include "engine/Settings.h"
#include "support/FakeFocusInspector.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace wendle::test {

DictationFakes::DictationFakes(const QString &settingsFile)
    : defaults(settingsFile)
{
    // Engines are reset first, so the cloud fake starts from its defaults and the local one
    // answers "from the device".
    resetEngines();
    defaults->set(Settings::pasteAtCursor.key(), false);
    recorder = std::make_shared<FakeAudioRecorder>();
    permission = std::make_shared<FakeMicrophonePermission>();
    recordingService =
        std::make_unique<RecordingService>(recorder, permission, dir.filePath(QStringLiteral("recordings")));
    keychain = std::make_unique<KeychainService>(KeychainService::defaultService(), secrets);
    pasteboard = std::make_shared<FakePasteboard>();
    keys = std::make_shared<FakeKeyPoster>();
    paster = std::make_unique<FocusPaster>(pasteboard, std::make_shared<FakeFocusInspector>(), keys);
    recents = std::make_unique<RecentTranscriptStore>(*defaults);
    repository = std::make_shared<FakeModelRepository>();
    recognizers = std::make_shared<FakeSpeechRecognizerFactory>();
    models = std::make_unique<ModelManager>(repository, recognizers, modelsRoot());
    // The source is moved into the NetworkMonitor; reachability keeps a raw pointer, which stays
    // valid as long as network lives.
    auto source = std::make_unique<FakeReachabilitySource>();
    reachability = source.get();
    network = std::make_unique<NetworkMonitor>(std::move(source));

    // The model manager and network monitor are passed as lambdas that dereference the members at
    // call time, so the manager always uses the current objects.
    manager = std::make_unique<DictationManager>(DictationManager::Services{
        .recordingService = recordingService.get(),
        .keychain = keychain.get(),
        .focusPaster = paster.get(),
        .recentTranscripts = recents.get(),
        .soundPlayer = &sound,
        .modelManager = [this]() -> ModelManager & { return *models; },
        .networkMonitor = [this]() -> NetworkMonitor & { return *network; },
        .transcriberFactory =
            [this](const QString &key, const QString &model, const std::optional<QString> &language,
                   const std::optional<QString> &prompt) {
                // Every cloud request is recorded, even those served by the real client.
                cloudRequests.push_back({key, model, language, prompt});
                if (realCloud)
                    return DictationManager::defaultTranscriberFactory(key, model, language, prompt);
                return cloud.make();
            },
        .localTranscriberFactory =
            [this](std::shared_ptr<SpeechRecognizer>, const std::optional<QString> &language) {
                localLanguages.push_back(language);
                return local.make();
            },
        .prepareCloudConnection =
            [this] {
                ++cloudConnectionsPrepared;
                if (realCloud)
                    TranscriptionClient::prepareConnection();
            },
    });
}

DictationFakes::~DictationFakes() = default;

QString DictationFakes::modelsRoot() const
{
    return dir.filePath(QStringLiteral("models"));
}

void DictationFakes::saveApiKey(const QString &key)
{
    wendle::test::await(keychain->save(KeychainAccount::openAIAPIKey(), key));
}

void DictationFakes::removeApiKey()
{
    wendle::test::await(keychain->deleteItem(KeychainAccount::openAIAPIKey()));
}

void DictationFakes::setLocalModelReady(bool ready)
{
    // Only the base variant's folder is ever written here, and the manager is refreshed once it
    // exists. Readiness is then chosen through the setting: "base" names the present model, while
    // "small" names one with no folder.
    const QString folder = QDir(modelsRoot()).filePath(ModelManager::variantName(LocalWhisperModel::base));
    if (!QFile::exists(folder)) {
        FakeModelRepository::writeVariantFolder(folder);
        models->refresh();
    }
    defaults->set(Settings::localWhisperModel.key(),
                  ready ? QStringLiteral("base") : QStringLiteral("small"));
}

void DictationFakes::removeLocalModels()
{
    // The root is recreated empty and refreshed, so the model manager sees no models at all.
    QDir(modelsRoot()).removeRecursively();
    QDir().mkpath(modelsRoot());
    models->refresh();
}

void DictationFakes::resetEngines()
{
    cloud = FakeEngine{};
    local = FakeEngine{};
    local.text = QStringLiteral("from the device");
    cloudRequests.clear();
    localLanguages.clear();
}

QUrl DictationFakes::recordingFile() const
{
    return QUrl::fromLocalFile(dir.filePath(QStringLiteral("audio.m4a")));
}

void DictationFakes::settleKeyring()
{
    test::settleKeyring();
}

void DictationFakes::record()
{
    test::await(manager->startRecording());
    recorder->setSteadyPeak(-20.0f);
    // The virtual clock moves 300 ms with the recorder at a steady -20 dB peak, so the recording
    // holds audible sound.
    clock.advance(std::chrono::milliseconds(300));
}

bool DictationFakes::dictate(const QString &text)
{
    cloud.text = text;
    record();
    // Any exception from transcribing counts as a failed dictation; the transcript the cloud fake
    // gives is text.
    try {
        test::await(manager->stopAndTranscribe());
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace wendle::test
