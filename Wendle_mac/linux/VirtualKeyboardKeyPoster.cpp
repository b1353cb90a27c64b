#include "VirtualKeyboardKeyPoster.h"

#include "core/Logging.h"

#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace wendle {

namespace {

// The keymap our keyboard carries, the US layout on evdev key codes: the paste needs only
// Control, Shift and "v", whatever layout the user types with.
// clang-format off
constexpr char kKeymap[] = R"keymap(xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" };
};
)keymap";
// clang-format on
constexpr uint32_t kXkbV1Format = 1;

// Evdev key codes, and the modifier bits the keymap above gives Shift and Control.
constexpr uint32_t kKeyLeftCtrl = 29;
constexpr uint32_t kKeyLeftShift = 42;
constexpr uint32_t kKeyV = 47;
constexpr uint32_t kShiftMask = 1u << 0;
constexpr uint32_t kControlMask = 1u << 2;
constexpr uint32_t kPressed = 1;
constexpr uint32_t kReleased = 0;

uint32_t milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

} // namespace

std::unique_ptr<VirtualKeyboardKeyPoster> VirtualKeyboardKeyPoster::connect(const QByteArray &displayName)
{
    wl_display *display = wl_display_connect(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return nullptr;
    std::unique_ptr<VirtualKeyboardKeyPoster> poster(new VirtualKeyboardKeyPoster(display));
    if (!poster->bind())
        return nullptr;
    return poster;
}

VirtualKeyboardKeyPoster::VirtualKeyboardKeyPoster(wl_display *display)
    : display_(display)
{}

VirtualKeyboardKeyPoster::~VirtualKeyboardKeyPoster()
{
    if (keyboard_)
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_)
        zwp_virtual_keyboard_manager_v1_destroy(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

bool VirtualKeyboardKeyPoster::bind()
{
    static const wl_registry_listener listener{&VirtualKeyboardKeyPoster::onGlobal,
                                               &VirtualKeyboardKeyPoster::onGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    if (wl_display_roundtrip(display_) < 0 || !manager_ || !seat_)
        return false;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);

    const int keymap = memfd_create("wendle-keymap", MFD_CLOEXEC);
    if (keymap < 0)
        return false;
    const bool written = write(keymap, kKeymap, sizeof kKeymap) == ssize_t(sizeof kKeymap);
    if (written)
        zwp_virtual_keyboard_v1_keymap(keyboard_, kXkbV1Format, keymap, sizeof kKeymap);
    close(keymap);
    // A compositor that refuses the keyboard (unauthorized) says so before this returns.
    return written && wl_display_roundtrip(display_) >= 0;
}

void VirtualKeyboardKeyPoster::onGlobal(void *data, wl_registry *registry, uint32_t name,
                                        const char *interface, uint32_t version)
{
    auto *self = static_cast<VirtualKeyboardKeyPoster *>(data);
    const QByteArrayView named(interface);
    // The first seat is the user's: desktops have one.
    if (named == wl_seat_interface.name && !self->seat_) {
        self->seat_ = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (named == zwp_virtual_keyboard_manager_v1_interface.name && !self->manager_ && version >= 1) {
        self->manager_ = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void VirtualKeyboardKeyPoster::onGlobalRemove(void *, wl_registry *, uint32_t)
{}

bool VirtualKeyboardKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64)
{
    struct Held {
        uint32_t key;
        uint32_t mask;
    };
    std::vector<Held> held{{kKeyLeftCtrl, kControlMask}};
    if (shortcut == PasteShortcut::terminal)
        held.push_back({kKeyLeftShift, kShiftMask});

    // The compositor hands the modifier state to the focused program as we send it, not as it
    // would follow from the keys: each press and release goes with the state after it.
    uint32_t mask = 0;
    for (const Held &key : held) {
        zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), key.key, kPressed);
        mask |= key.mask;
        zwp_virtual_keyboard_v1_modifiers(keyboard_, mask, 0, 0, 0);
    }
    zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), kKeyV, kPressed);
    zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), kKeyV, kReleased);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), it->key, kReleased);
        mask &= ~it->mask;
        zwp_virtual_keyboard_v1_modifiers(keyboard_, mask, 0, 0, 0);
    }
    if (wl_display_roundtrip(display_) < 0) {
        qCWarning(lcPlatform) << "key poster: the Wayland compositor closed our virtual keyboard";
        return false;
    }
    return true;
}

} // namespace wendle
