#pragma once

#include "core/KeyPoster.h"

#include <QtGlobal>

#include <memory>

namespace wendle {

class MutterRemoteDesktop;

// The paste shortcut for native Wayland programs on GNOME, as keysyms of mutter's remote-desktop
// session, which mutter delivers to whatever has the focus.
class MutterRemoteDesktopKeyPoster final : public KeyPoster {
public:
    explicit MutterRemoteDesktopKeyPoster(std::shared_ptr<MutterRemoteDesktop> session);
    ~MutterRemoteDesktopKeyPoster() override;

    bool postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;

private:
    bool notifyKeysym(quint32 keysym, bool pressed);

    std::shared_ptr<MutterRemoteDesktop> session_;
};

} // namespace wendle
