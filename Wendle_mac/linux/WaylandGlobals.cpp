/*
 * Connects to a Wayland display and keeps the list of globals its registry announces, so callers
 * can test for an interface and bind it by name. connect() attaches the listener and makes one
 * round trip, after which the compositor's initial globals are in the list; later events keep it
 * current. The object owns the display and registry; the destructor does not destroy proxies that
 * callers bound.
 */
#include "WaylandGlobals.h"

#include <wayland-client.h>

namespace wendle {

std::unique_ptr<WaylandGlobals> WaylandGlobals::connect(const QByteArray &displayName)
{
    // An empty name passes null, so libwayland falls back to WAYLAND_DISPLAY.
    wl_display *display = wl_display_connect(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandGlobals> globals(new WaylandGlobals(display));
    // Static because the registry keeps a pointer to its listener for as long as the registry
    // lives.
    static const wl_registry_listener listener{&WaylandGlobals::onGlobal, &WaylandGlobals::onGlobalRemove};
    globals->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(globals->registry_, &listener, globals.get());
    // On failure the unique_ptr's destructor destroys the registry and disconnects the display.
    if (!globals->roundTrip())
        return nullptr;
    return globals;
}

WaylandGlobals::WaylandGlobals(wl_display *display)
    : display_(display)
{}

WaylandGlobals::~WaylandGlobals()
{
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

bool WaylandGlobals::offers(QByteArrayView interface) const
{
    for (const Global &global : globals_)
        if (global.interface == interface)
            return true;
    return false;
}

void *WaylandGlobals::bindProxy(const wl_interface &interface, uint32_t version)
{
    // Binds the first global with the interface at the version asked, even when it offers more: a
    // wl_seat at version 7 asked for 1 is bound at 1. One older than asked gives null.
    for (const Global &global : globals_)
        if (global.interface == interface.name)
            return global.version >= version ? wl_registry_bind(registry_, global.name, &interface, version)
                                             : nullptr;
    return nullptr;
}

bool WaylandGlobals::roundTrip()
{
    return wl_display_roundtrip(display_) >= 0;
}

void WaylandGlobals::onGlobal(void *data, wl_registry *, uint32_t name, const char *interface,
                              uint32_t version)
{
    static_cast<WaylandGlobals *>(data)->globals_.push_back({name, QByteArray(interface), version});
}

void WaylandGlobals::onGlobalRemove(void *data, wl_registry *, uint32_t name)
{
    // Removes by the numeric name, so a withdrawn global is no longer offered or bound.
    std::erase_if(static_cast<WaylandGlobals *>(data)->globals_,
                  [name](const Global &global) { return global.name == name; });
}

} // namespace wendle
