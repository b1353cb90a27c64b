#pragma once

#include "core/KeyPoster.h"

#include <QByteArray>

#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace wendle {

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

    bool postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;

private:
    explicit VirtualKeyboardKeyPoster(wl_display *display);
    bool bind();

    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version);
    static void onGlobalRemove(void *data, wl_registry *registry, uint32_t name);

    wl_display *display_;
    wl_registry *registry_ = nullptr;
    wl_seat *seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1 *manager_ = nullptr;
    zwp_virtual_keyboard_v1 *keyboard_ = nullptr;
};

} // namespace wendle
