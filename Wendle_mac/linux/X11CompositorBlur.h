#pragma once

#include "core/CompositorBlur.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace wendle {

// Blur behind windows through the blur-behind region property that KWin reads (on X11, and
// for XWayland windows). The compositor announces the effect with a property of that name on
// the root window. The answer is kept and asked again only after that root property changes,
// which the X server reports as it happens: a window that moves costs no round trip to the
// server. Without an X11 connection (another platform plugin) nothing is available.
class X11CompositorBlur final : public CompositorBlur, private QAbstractNativeEventFilter {
public:
    X11CompositorBlur();
    ~X11CompositorBlur() override;
    X11CompositorBlur(const X11CompositorBlur &) = delete;
    X11CompositorBlur &operator=(const X11CompositorBlur &) = delete;

    bool available() override;
    bool setRegion(QWindow *window, const QRegion &region) override;
    void clear(QWindow *window) override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t atom_ = 0;
    // Unknown until asked, and again after the root property changed.
    std::optional<bool> announced_;
};

} // namespace wendle
