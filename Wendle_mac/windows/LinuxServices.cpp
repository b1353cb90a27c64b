#include "LinuxServices.h"

#include "core/ActiveWindow.h"
#include "core/Clock.h"
#include "core/CompositorBlur.h"
#include "core/HttpClient.h"
#include "core/Logging.h"
#include "core/RecordingsFolder.h"
#include "core/Shared.h"
#include "core/TrayPresence.h"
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
#include "linux/DesktopTrayPresence.h"
#include "linux/DesktopUrlOpener.h"
#include "linux/DisplayPlatform.h"
#include "linux/EvdevKeySource.h"
#include "linux/HubModelRepository.h"
#include "linux/KWinFakeInputKeyPoster.h"
#include "linux/LogindSession.h"
#include "linux/MutterRemoteDesktop.h"
#include "linux/MutterRemoteDesktopKeyPoster.h"
#include "linux/MutterRemoteDesktopPasteboard.h"
#include "linux/NetlinkReachability.h"
#include "linux/PulseMicrophonePermission.h"
#include "linux/PulseRecorder.h"
#include "linux/SecretServiceKeychain.h"
#include "linux/SessionKeyPoster.h"
#include "linux/VirtualKeyboardKeyPoster.h"
#include "linux/WaylandPasteboard.h"
#include "linux/WhisperRecognizer.h"
#include "linux/X11ActiveWindow.h"
#include "linux/X11CompositorBlur.h"
#include "linux/X11Pasteboard.h"
#include "linux/X11WorkspaceMover.h"
#include "linux/XTestKeyPoster.h"
#include "linux/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QStandardPaths>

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

// WENDLE_NATIVE_WAYLAND_PASTE=off: no keys for native Wayland programs, nor the remote-desktop
// sessions GNOME shows an indicator for; they get the text on the clipboard.
bool nativePasteSwitchedOff()
{
    return qEnvironmentVariable("WENDLE_NATIVE_WAYLAND_PASTE") == u"off";
}

// GNOME's remote-desktop sessions, one while a paste into a native program holds it: null
// elsewhere or when switched off.
std::shared_ptr<MutterRemoteDesktop> mutterRemoteDesktop()
{
    static const std::shared_ptr<MutterRemoteDesktop> session =
        isWaylandSession() && !nativePasteSwitchedOff() ? MutterRemoteDesktop::connect() : nullptr;
    return session;
}

// The clipboard the user's programs paste from, for the windows' copies and the paste alike: one
// instance, as reading our own data through the compositor would wait for the thread that
// serves it. On a Wayland session the compositor's: through data-control where it offers that
// (wlroots, KWin), else on GNOME the X clipboard, which mutter copies to native programs, and
// mutter's own clipboard through its remote desktop while a paste into a native program holds
// the session (the X clipboard, copied over a moment after each change, would give a paste
// right after a write the contents before). Otherwise the X11 CLIPBOARD selection.
std::unique_ptr<Pasteboard> makeSessionPasteboard()
{
    if (isWaylandSession()) {
        if (auto wayland = WaylandPasteboard::connect()) {
            qCInfo(lcPlatform) << "clipboard: the Wayland clipboard, through data-control";
            return wayland;
        }
        if (auto mutter = mutterRemoteDesktop()) {
            qCInfo(lcPlatform) << "clipboard: mutter's, through its remote desktop";
            return std::make_unique<MutterRemoteDesktopPasteboard>(mutter, std::make_unique<X11Pasteboard>());
        }
    }
    return std::make_unique<X11Pasteboard>();
}

// How a transcript reaches the focused program: the clipboard it pastes from, and what sends it
// the paste shortcut.
struct PasteRoute {
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<KeyPoster> keyPoster;
};

// Picked once, from what the session offers. On X11 the X clipboard and XTest reach every
// program. On a Wayland session XTest reaches the X clients, and native programs are reached
// through what their compositor lets a program of the session use, over the clipboard they read:
// a virtual keyboard (wlroots compositors) or KWin's fake-input keyboard (KDE) where
// data-control serves the clipboard, mutter's remote desktop where its clipboard does (GNOME).
// Without one, native programs get the text on the clipboard only, and the log says why when
// the first one does.
PasteRoute makePasteRoute()
{
    if (!isWaylandSession())
        return {std::make_shared<X11Pasteboard>(),
                std::make_shared<XTestKeyPoster>(XTestKeyPoster::Reach::everyProgram)};
    auto xPoster = std::make_unique<XTestKeyPoster>(XTestKeyPoster::Reach::xClientsOnly);
    // The shared clipboard's change count moves with every write, the windows' copies
    // included, so the restore stands back all the same.
    Pasteboard &general = Pasteboard::general();
    std::shared_ptr<Pasteboard> pasteboard = borrowed(general);
    QString missing = QStringLiteral(
        "the compositor offers no way to send them keys: GNOME's mutter offers its remote desktop "
        "(org.gnome.Mutter.RemoteDesktop) on the session bus, a wlroots compositor (sway...) the "
        "virtual keyboard and data-control protocols, KDE's KWin its fake-input keyboard");

    if (nativePasteSwitchedOff()) {
        missing = QStringLiteral("switched off by WENDLE_NATIVE_WAYLAND_PASTE=off");
    } else if (dynamic_cast<WaylandPasteboard *>(&general)) {
        if (auto keyboard = VirtualKeyboardKeyPoster::connect()) {
            qCInfo(lcPlatform) << "paste: native Wayland programs through a virtual keyboard";
            return {pasteboard, std::make_shared<SessionKeyPoster>(std::move(xPoster), std::move(keyboard))};
        }
        // KDE: KWin lends its fake-input keyboard to a program a desktop entry allows.
        KWinFakeInputKeyPoster::Connection kwin = KWinFakeInputKeyPoster::connect(QStringLiteral("Wendle"));
        if (kwin.poster) {
            qCInfo(lcPlatform) << "paste: native Wayland programs through KWin's fake-input keyboard";
            return {pasteboard,
                    std::make_shared<SessionKeyPoster>(std::move(xPoster), std::move(kwin.poster))};
        }
        if (kwin.availability == KWinFakeInputKeyPoster::Availability::notAllowed)
            missing = KWinFakeInputKeyPoster::allowingEntryHint(
                QCoreApplication::applicationFilePath(),
                QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    } else if (dynamic_cast<MutterRemoteDesktopPasteboard *>(&general)) {
        qCInfo(lcPlatform) << "paste: native Wayland programs through mutter's remote desktop";
        return {
            pasteboard,
            std::make_shared<SessionKeyPoster>(
                std::move(xPoster), std::make_unique<MutterRemoteDesktopKeyPoster>(mutterRemoteDesktop()))};
    }
    // The X clipboard alone reaches native programs late, or only while an X window has the
    // focus: it is still where the text is left.
    return {pasteboard, std::make_shared<SessionKeyPoster>(std::move(xPoster), nullptr, missing)};
}

// What the shared dictation manager drives. Made with it and, like every shared instance,
// never destroyed.
struct DictationServices {
    RecordingService recording{std::make_shared<PulseRecorder>(), borrowed(MicrophonePermission::shared()),
                               RecordingsFolder::defaultPath()};
    KeychainService keychain{KeychainService::defaultService()};
    PasteRoute route = makePasteRoute();
    FocusPaster paster{route.pasteboard, std::make_shared<AtspiFocusInspector>(), route.keyPoster};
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
        [] { return std::make_unique<DesktopSystemGrants>(std::make_unique<EvdevKeySource>()); });
    Shared<SettingsOpener>::setFactory([] { return std::make_unique<DesktopSettingsOpener>(); });
    Shared<TrayPresence>::setFactory([] { return std::make_unique<DesktopTrayPresence>(); });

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
    auto source = std::make_unique<EvdevKeySource>();
    source->followSession(std::make_unique<LogindSession>());
    return source;
}

} // namespace wendle
