#pragma once

#include "core/KeyPoster.h"

#include <QByteArray>

#include <memory>

struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace wendle {

class WaylandGlobals;

// The paste shortcut for native Wayland programs on wlroots compositors (sway...), through a
// virtual keyboard of our own on the seat. The keyboard carries a keymap we upload, and the
// modifier state is sent along with the keys: the compositor passes both to the focused program
// as they are, so a Control pressed without its modifier state would reach it as a plain "v".
class VirtualKeyboardKeyPoster final : public KeyPoster {
public:
    // Null when there is no compositor at WAYLAND_DISPLAY (or displayName) or it offers no
    // virtual keyboards.
    static std::unique_ptr<VirtualKeyboardKeyPoster> connect(const QByteArray &displayName = {});
    ~VirtualKeyboardKeyPoster() override;
    VirtualKeyboardKeyPoster(const VirtualKeyboardKeyPoster &) = delete;
    VirtualKeyboardKeyPoster &operator=(const VirtualKeyboardKeyPoster &) = delete;

    QCoro::Task<bool> postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;

private:
    explicit VirtualKeyboardKeyPoster(std::unique_ptr<WaylandGlobals> globals);
    bool bind();

    std::unique_ptr<WaylandGlobals> globals_;
    wl_seat *seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1 *manager_ = nullptr;
    zwp_virtual_keyboard_v1 *keyboard_ = nullptr;
};

} // namespace wendle
