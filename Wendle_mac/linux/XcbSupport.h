#pragma once

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace wendle::xcb {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
// A reply of the X server, which xcb hands over to be freed by the caller.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Qt's own connection to the X server and its first screen's root window; no connection when
// the program runs on another platform plugin.
struct Display {
    xcb_connection_t *connection = nullptr;
    std::uint32_t root = 0;

    static Display ofApplication()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return {};
        xcb_connection_t *connection = x11->connection();
        return {connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root};
    }
};

// The atom of the name, made if no client has made it yet, so that it stays the same for the
// whole run; XCB_ATOM_NONE only if the server did not answer.
template <std::size_t N>
std::uint32_t internAtom(xcb_connection_t *connection, const char (&name)[N])
{
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(N - 1), name), nullptr));
    return atom ? atom->atom : std::uint32_t(XCB_ATOM_NONE);
}

} // namespace wendle::xcb
