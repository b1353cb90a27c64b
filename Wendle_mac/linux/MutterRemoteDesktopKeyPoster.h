#pragma once

#include "core/KeyPoster.h"

#include <QString>

#include <memory>

namespace wendle {

// The paste shortcut for native Wayland programs on GNOME, through mutter's remote-desktop
// interface on the session bus: a session of our own, started once, whose keysym notifications
// mutter delivers to whatever has the focus. It asks the user nothing: the interface serves the
// programs of the session.
class MutterRemoteDesktopKeyPoster final : public KeyPoster {
public:
    // Null when mutter's interface is not on the session bus.
    static std::unique_ptr<MutterRemoteDesktopKeyPoster> connect();
    ~MutterRemoteDesktopKeyPoster() override;
    MutterRemoteDesktopKeyPoster(const MutterRemoteDesktopKeyPoster &) = delete;
    MutterRemoteDesktopKeyPoster &operator=(const MutterRemoteDesktopKeyPoster &) = delete;

    bool postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;

private:
    MutterRemoteDesktopKeyPoster() = default;
    bool startSession();
    bool notifyKeysym(quint32 keysym, bool pressed);

    // The session's object path; empty until one is started.
    QString session_;
};

} // namespace wendle
