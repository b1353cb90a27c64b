#pragma once

#include "core/KeyPoster.h"

#include <QtGlobal>

#include <memory>

namespace wendle {

class MutterRemoteDesktop;

// The paste shortcut for native Wayland programs on GNOME, as keysyms of mutter's remote-desktop
// session, which mutter delivers to whatever has the focus. The keys go out together and their
// answers are awaited, within the session's time limit, never blocking the main thread.
class MutterRemoteDesktopKeyPoster final : public KeyPoster {
public:
    explicit MutterRemoteDesktopKeyPoster(std::shared_ptr<MutterRemoteDesktop> session);
    ~MutterRemoteDesktopKeyPoster() override;

    QCoro::Task<bool> postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;

private:
    std::shared_ptr<MutterRemoteDesktop> session_;
};

} // namespace wendle
