#include "CompositorBlur.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace wendle::CompositorBlur {

namespace {

constexpr char blurAtomName[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom if the server knows it already; a compositor that offers the effect has created it.
xcb_atom_t existingAtom(xcb_connection_t *c)
{
    const auto cookie = xcb_intern_atom(c, 1, uint16_t(sizeof(blurAtomName) - 1), blurAtomName);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

bool available()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const xcb_atom_t atom = existingAtom(c);
    if (atom == XCB_ATOM_NONE)
        return false;
    // The compositor announces a loaded effect by setting a property of that name on the root
    // window; the atom alone may be left over from an earlier compositor.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_list_properties_reply_t *reply = xcb_list_properties_reply(c, xcb_list_properties(c, root), nullptr);
    if (!reply)
        return false;
    const xcb_atom_t *atoms = xcb_list_properties_atoms(reply);
    const int count = xcb_list_properties_atoms_length(reply);
    bool announced = false;
    for (int i = 0; i < count && !announced; ++i)
        announced = atoms[i] == atom;
    std::free(reply);
    return announced;
}

bool setRegion(QWindow *window, const QRegion &region)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return false;
    const xcb_atom_t atom = existingAtom(c);
    if (atom == XCB_ATOM_NONE)
        return false;
    // The property lists rectangles in device pixels.
    const qreal ratio = window->devicePixelRatio();
    std::vector<uint32_t> data;
    for (const QRect &r : region) {
        data.push_back(uint32_t(qRound(r.x() * ratio)));
        data.push_back(uint32_t(qRound(r.y() * ratio)));
        data.push_back(uint32_t(qRound(r.width() * ratio)));
        data.push_back(uint32_t(qRound(r.height() * ratio)));
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, XCB_ATOM_CARDINAL, 32,
                        uint32_t(data.size()), data.data());
    xcb_flush(c);
    return true;
}

void clear(QWindow *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    const xcb_atom_t atom = existingAtom(c);
    if (atom == XCB_ATOM_NONE)
        return;
    xcb_delete_property(c, xcb_window_t(window->winId()), atom);
    xcb_flush(c);
}

} // namespace wendle::CompositorBlur
