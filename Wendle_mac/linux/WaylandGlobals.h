#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;

namespace wendle {

// A connection of our own to a Wayland compositor and the globals it offered when we connected:
// what each stand-in that talks to the compositor directly starts with. The proxies bound from
// it belong to their binder, who destroys them before this goes.
class WaylandGlobals {
public:
    // Connects to the compositor at WAYLAND_DISPLAY (or displayName) and takes its list of
    // globals; null when there is none or it closes the connection at once.
    static std::unique_ptr<WaylandGlobals> connect(const QByteArray &displayName = {});
    ~WaylandGlobals();
    WaylandGlobals(const WaylandGlobals &) = delete;
    WaylandGlobals &operator=(const WaylandGlobals &) = delete;

    wl_display *display() const { return display_; }
    bool offers(QByteArrayView interface) const;
    // Binds the first global of the interface at version; null when the compositor offers none
    // or only older ones.
    template <typename Proxy>
    Proxy *bind(const wl_interface &interface, uint32_t version)
    {
        return static_cast<Proxy *>(bindProxy(interface, version));
    }
    // Sends what is queued and waits for the compositor to have handled it; false when it
    // closed the connection.
    bool roundTrip();

private:
    struct Global {
        uint32_t name;
        QByteArray interface;
        uint32_t version;
    };

    explicit WaylandGlobals(wl_display *display);
    void *bindProxy(const wl_interface &interface, uint32_t version);
    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version);
    static void onGlobalRemove(void *data, wl_registry *registry, uint32_t name);

    wl_display *display_;
    wl_registry *registry_ = nullptr;
    std::vector<Global> globals_;
};

} // namespace wendle
