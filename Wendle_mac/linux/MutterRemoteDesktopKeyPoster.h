#pragma once

#include "core/KeyPoster.h"

#include <QtGlobal>

#include <memory>

namespace wendle {

class MutterRemoteDesktop;

// The paste shortcut for native Wayland programs on GNOME, as key codes of mutter's
// remote-desktop session, which mutter delivers to whatever has the focus as a keyboard's: the
// same keys whatever layout is active (a keysym exists only in the layouts that have it). The
// keys go together and their answers are awaited, within the session's time limit, never
// blocking the main thread.
//
// The session runs only while a paste holds it (prepare), and the keys paste what the session
// put on mutter's clipboard (MutterRemoteDesktopPasteboard, written while it is held): they
// are sent only while the session owns the clipboard, so that a selection mutter refused, or a
// session it ended, never pastes something else (or nothing) as if it were the text.
class MutterRemoteDesktopKeyPoster final : public KeyPoster {
public:
    explicit MutterRemoteDesktopKeyPoster(std::shared_ptr<MutterRemoteDesktop> session);
    ~MutterRemoteDesktopKeyPoster() override;

    QCoro::Task<bool> postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;
    std::shared_ptr<void> prepare(qint64 targetProcess) override;
    bool preparesPastes() const override { return true; }

private:
    std::shared_ptr<MutterRemoteDesktop> session_;
};

} // namespace wendle
