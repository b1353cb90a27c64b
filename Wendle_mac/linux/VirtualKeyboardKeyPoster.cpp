#include "VirtualKeyboardKeyPoster.h"

#include "WaylandGlobals.h"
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
    std::unique_ptr<WaylandGlobals> globals = WaylandGlobals::connect(displayName);
    if (!globals)
        return nullptr;
    std::unique_ptr<VirtualKeyboardKeyPoster> poster(new VirtualKeyboardKeyPoster(std::move(globals)));
    if (!poster->bind())
        return nullptr;
    return poster;
}

VirtualKeyboardKeyPoster::VirtualKeyboardKeyPoster(std::unique_ptr<WaylandGlobals> globals)
    : globals_(std::move(globals))
{}

VirtualKeyboardKeyPoster::~VirtualKeyboardKeyPoster()
{
    if (keyboard_)
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_)
        zwp_virtual_keyboard_manager_v1_destroy(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
}

bool VirtualKeyboardKeyPoster::bind()
{
    // The first seat is the user's: desktops have one.
    seat_ = globals_->bind<wl_seat>(wl_seat_interface, 1);
    manager_ = globals_->bind<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface, 1);
    if (!manager_ || !seat_)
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
    return written && globals_->roundTrip();
}

QCoro::Task<bool> VirtualKeyboardKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64)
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
    if (!globals_->roundTrip()) {
        qCWarning(lcPlatform) << "key poster: the Wayland compositor closed our virtual keyboard";
        co_return false;
    }
    co_return true;
}

} // namespace wendle
