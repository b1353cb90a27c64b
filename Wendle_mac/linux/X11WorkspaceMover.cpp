#include "X11WorkspaceMover.h"

#include "XcbSupport.h"

#include <QWindow>

#include <cstring>
#include <optional>

namespace wendle {

namespace {

// A window shown on every workspace.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

std::optional<std::uint32_t> cardinal(xcb_connection_t *connection, xcb_window_t window,
                                      std::uint32_t property)
{
    xcb::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

} // namespace

X11WorkspaceMover::X11WorkspaceMover()
{
    const xcb::Display display = xcb::Display::ofApplication();
    if (!display.connection)
        return;
    connection_ = display.connection;
    root_ = display.root;
    currentDesktop_ = xcb::internAtom(connection_, "_NET_CURRENT_DESKTOP");
    windowDesktop_ = xcb::internAtom(connection_, "_NET_WM_DESKTOP");
}

void X11WorkspaceMover::moveToCurrentWorkspace(QWindow *window)
{
    if (!connection_ || window == nullptr || windowDesktop_ == XCB_ATOM_NONE
        || currentDesktop_ == XCB_ATOM_NONE)
        return;
    // A window manager without workspaces sets neither property.
    const std::optional<std::uint32_t> current = cardinal(connection_, root_, currentDesktop_);
    const auto id = xcb_window_t(window->winId());
    const std::optional<std::uint32_t> own = cardinal(connection_, id, windowDesktop_);
    if (!current || !own || *own == *current || *own == allDesktops)
        return;
    // The manager moves a managed window when asked by a message to the root window; source 1
    // says an ordinary program asks.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = windowDesktop_;
    message.data.data32[0] = *current;
    message.data.data32[1] = 1;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection_);
}

} // namespace wendle
