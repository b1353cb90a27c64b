#include "X11ActiveWindow.h"

#include "XcbSupport.h"

#include <QScreen>

namespace wendle {

using xcb::Reply;

namespace {

constexpr char activeAtomName[] = "_NET_ACTIVE_WINDOW";

// The X server counts device pixels; Qt's global coordinates keep each screen's top-left
// corner and divide the rest by the screen's pixel ratio.
QRect logicalFromDevice(const QRect &device)
{
    const QPoint centre = device.center();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        if (!QRect(logical.topLeft(), logical.size() * ratio).contains(centre))
            continue;
        const QPoint origin = logical.topLeft();
        return QRect(origin + (device.topLeft() - origin) / ratio, device.size() / ratio);
    }
    return device;
}

} // namespace

X11ActiveWindow::X11ActiveWindow()
{
    const xcb::Display display = xcb::Display::ofApplication();
    if (!display.connection)
        return;
    connection_ = display.connection;
    root_ = display.root;
    // Interned: a window manager that starts later sets the same atom.
    atom_ = xcb::internAtom(connection_, activeAtomName);
}

std::optional<QRect> X11ActiveWindow::frame()
{
    if (!connection_ || atom_ == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom_, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!property || property->type != XCB_ATOM_WINDOW || property->format != 32
        || xcb_get_property_value_length(property.get()) < 4)
        return std::nullopt;
    const xcb_window_t window = *static_cast<const xcb_window_t *>(xcb_get_property_value(property.get()));
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    // Both asked at once: one round trip. A window that is gone by now answers neither.
    const auto geometryCookie = xcb_get_geometry(connection_, window);
    const auto placeCookie = xcb_translate_coordinates(connection_, window, root_, 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(connection_, placeCookie, nullptr));
    if (!geometry || !place)
        return std::nullopt;
    return logicalFromDevice(QRect(place->dst_x, place->dst_y, geometry->width, geometry->height));
}

} // namespace wendle
