#include "X11CompositorBlur.h"

#include "XcbSupport.h"

#include <QCoreApplication>
#include <QWindow>

#include <vector>

namespace wendle {

using xcb::Reply;

namespace {

constexpr char blurAtomName[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";

} // namespace

X11CompositorBlur::X11CompositorBlur()
{
    const xcb::Display display = xcb::Display::ofApplication();
    if (!display.connection)
        return;
    connection_ = display.connection;
    root_ = display.root;
    // Interned, not only looked up: the atom then stays the same for the whole run, so the
    // root's property notices can be matched against it even if no compositor has made it yet.
    // Whether the effect is on is told by the root property alone (an atom may be left over
    // from an earlier compositor).
    atom_ = xcb::internAtom(connection_, blurAtomName);
    if (atom_ == XCB_ATOM_NONE)
        return;
    // Qt already follows the root window's property changes; the mask is widened only if not,
    // keeping every event Qt asked for.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11CompositorBlur::~X11CompositorBlur()
{
    if (atom_ != XCB_ATOM_NONE && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11CompositorBlur::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window == root_ && notify->atom == atom_)
            announced_.reset();
    }
    return false;
}

bool X11CompositorBlur::available()
{
    if (!connection_ || atom_ == XCB_ATOM_NONE)
        return false;
    if (!announced_) {
        // Asks for no data: the reply's type says whether the property exists.
        Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, atom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr));
        announced_ = property && property->type != XCB_ATOM_NONE;
    }
    return *announced_;
}

bool X11CompositorBlur::setRegion(QWindow *window, const QRegion &region)
{
    if (!connection_ || atom_ == XCB_ATOM_NONE || !window)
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
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom_,
                        XCB_ATOM_CARDINAL, 32, uint32_t(data.size()), data.data());
    xcb_flush(connection_);
    return true;
}

void X11CompositorBlur::clear(QWindow *window)
{
    if (!connection_ || atom_ == XCB_ATOM_NONE || !window)
        return;
    xcb_delete_property(connection_, xcb_window_t(window->winId()), atom_);
    xcb_flush(connection_);
}

} // namespace wendle
