#include "LinuxServices.h"

#include "core/ActiveWindow.h"
#include "core/Clock.h"
#include "core/CompositorBlur.h"
#include "core/HttpClient.h"
#include "core/Logging.h"
#include "core/RecordingsFolder.h"
#include "core/Shared.h"
#include "core/UserDefaults.h"
#include "core/WorkspaceMover.h"
#include "engine/DictationManager.h"
#include "engine/FocusPaster.h"
#include "engine/KeychainService.h"
#include "engine/ModelManager.h"
#include "engine/NetworkMonitor.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/RecordingService.h"
#include "linux/AtspiFocusInspector.h"
#include "linux/CanberraSoundPlayer.h"
#include "linux/DesktopSettingsOpener.h"
#include "linux/DesktopSystemGrants.h"
#include "linux/DesktopUrlOpener.h"
#include "linux/DisplayPlatform.h"
#include "linux/EvdevKeySource.h"
#include "linux/HubModelRepository.h"
#include "linux/NetlinkReachability.h"
#include "linux/PulseMicrophonePermission.h"
#include "linux/PulseRecorder.h"
#include "linux/SecretServiceKeychain.h"
#include "linux/WaylandPasteboard.h"
#include "linux/WhisperRecognizer.h"
#include "linux/X11ActiveWindow.h"
#include "linux/X11CompositorBlur.h"
#include "linux/X11Pasteboard.h"
#include "linux/X11WorkspaceMover.h"
#include "linux/XTestKeyPoster.h"
#include "linux/XdgAutostartLoginItem.h"

#include <QCoreApplication>

namespace wendle {

namespace {

// A shared_ptr that does not own: for a shared instance, which lives to the end of the process,
// handed to an engine object that keeps its services by shared_ptr.
template <typename T>
std::shared_ptr<T> borrowed(T &instance)
{
    return std::shared_ptr<T>(&instance, [](T *) {});
}

bool isWaylandSession()
{
    return DisplayEnvironment::current().isWaylandSession();
}

// The clipboard the user's programs paste from. On a Wayland session that is the compositor's,
// written through data-control where it offers that; elsewhere (an X11 session, or GNOME,
// whose compositor copies an X selection to the Wayland clipboard whatever has the focus) the
// X11 CLIPBOARD selection.
std::unique_ptr<Pasteboard> makeSessionPasteboard()
{
    if (isWaylandSession()) {
        if (auto wayland = WaylandPasteboard::connect()) {
            qCInfo(lcPlatform) << "clipboard: the Wayland clipboard, through data-control";
            return wayland;
        }
    }
    return std::make_unique<X11Pasteboard>();
}

// The paster's clipboard. On X11 one of its own, whose change count tells the paster's restore
// whether someone wrote after the paste. On the Wayland clipboard the shared one: a second
// connection of this program would be asked for the shared one's data through the compositor
// while the main thread waits for it; its change count moves with every write, the windows'
// copies included, so the restore stands back all the same.
std::shared_ptr<Pasteboard> makePasterPasteboard()
{
    if (dynamic_cast<WaylandPasteboard *>(&Pasteboard::general()))
        return borrowed(Pasteboard::general());
    return std::make_shared<X11Pasteboard>();
}

// What the shared dictation manager drives. Made with it and, like every shared instance,
// never destroyed.
struct DictationServices {
    RecordingService recording{std::make_shared<PulseRecorder>(), borrowed(MicrophonePermission::shared()),
                               RecordingsFolder::defaultPath()};
    KeychainService keychain{KeychainService::defaultService()};
    FocusPaster paster{makePasterPasteboard(), std::make_shared<AtspiFocusInspector>(),
                       std::make_shared<XTestKeyPoster>(isWaylandSession()
                                                            ? XTestKeyPoster::Reach::xClientsOnly
                                                            : XTestKeyPoster::Reach::everyProgram)};
    CanberraSoundPlayer sound;
};

std::unique_ptr<ModelManager> makeModelManager()
{
    // The hub is configuration: WENDLE_MODEL_HUB_URL and WENDLE_MODEL_HUB_REPOSITORY point the
    // downloads at another hub (a mirror, or the tests' local server).
    const QString endpoint =
        qEnvironmentVariable("WENDLE_MODEL_HUB_URL", HubModelRepository::standardEndpoint);
    const QString repository =
        qEnvironmentVariable("WENDLE_MODEL_HUB_REPOSITORY", HubModelRepository::standardRepository);
    return std::make_unique<ModelManager>(
        std::make_shared<HubModelRepository>(HttpClient::shared(), endpoint, repository),
        std::make_shared<WhisperRecognizerFactory>());
}

std::unique_ptr<DictationManager> makeDictationManager()
{
    auto *services = new DictationServices;
    // The model manager and the network monitor are looked up at each use (the shared ones).
    return std::make_unique<DictationManager>(DictationManager::Services{
        .recordingService = &services->recording,
        .keychain = &services->keychain,
        .focusPaster = &services->paster,
        .recentTranscripts = &RecentTranscriptStore::shared(),
        .soundPlayer = &services->sound,
        .modelManager = {},
        .networkMonitor = {},
    });
}

} // namespace

void installLinuxServices()
{
    // The platform's seams.
    Shared<Clock>::setFactory([] { return std::make_unique<SystemClock>(); });
    Shared<UserDefaults>::setFactory(
        [] { return std::make_unique<FileUserDefaults>(FileUserDefaults::defaultPath()); });
    Shared<SecretStore>::setFactory([] { return std::make_unique<SecretServiceKeychain>(); });
    Shared<MicrophonePermission>::setFactory([] { return std::make_unique<PulseMicrophonePermission>(); });
    Shared<HttpClient>::setFactory([] { return std::make_unique<HttpClient>(); });
    Shared<UrlOpener>::setFactory([] { return std::make_unique<DesktopUrlOpener>(); });
    Shared<CompositorBlur>::setFactory([] { return std::make_unique<X11CompositorBlur>(); });
    Shared<ActiveWindow>::setFactory([] { return std::make_unique<X11ActiveWindow>(); });
    Shared<WorkspaceMover>::setFactory([] { return std::make_unique<X11WorkspaceMover>(); });
    Shared<LoginItem>::setFactory(
        [] { return std::make_unique<XdgAutostartLoginItem>(QCoreApplication::applicationFilePath()); });
    // The clipboard the windows copy to.
    Shared<Pasteboard>::setFactory(makeSessionPasteboard);
    Shared<SystemGrants>::setFactory(
        [] { return std::make_unique<DesktopSystemGrants>(makeLinuxKeyEventSource()); });
    Shared<SettingsOpener>::setFactory([] { return std::make_unique<DesktopSettingsOpener>(); });

    // The engine's objects over them. The monitor's watcher thread is never stopped, as the
    // shared monitor lives for the whole process.
    Shared<NetworkMonitor>::setFactory(
        [] { return std::make_unique<NetworkMonitor>(std::make_unique<NetlinkReachability>()); });
    Shared<ModelManager>::setFactory(makeModelManager);
    Shared<RecentTranscriptStore>::setFactory(
        [] { return std::make_unique<RecentTranscriptStore>(UserDefaults::standard()); });
    Shared<DictationManager>::setFactory(makeDictationManager);
}

std::unique_ptr<KeyEventSource> makeLinuxKeyEventSource()
{
    return std::make_unique<EvdevKeySource>();
}

} // namespace wendle
