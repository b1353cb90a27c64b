#pragma once

#include "core/FocusInspector.h"

#include <QDBusConnection>

#include <chrono>

struct _AtspiAccessible;
struct _AtspiEvent;
struct _AtspiEventListener;

namespace wendle {

// Accessibility through AT-SPI2. The focused element is followed from focus events, which
// arrive on the main loop from the inspector's creation on, and checked again when asked, since
// an event may still be queued; walking the active window is the fallback when no element has
// been followed or the followed one no longer has the focus.
// Elements of our own process are never asked: the answer would need this very thread.
class AtspiFocusInspector final : public FocusInspector {
public:
    // sessionBus is where the accessibility bus launcher is asked whether accessibility is on.
    explicit AtspiFocusInspector(QDBusConnection sessionBus = QDBusConnection::sessionBus());
    ~AtspiFocusInspector() override;
    AtspiFocusInspector(const AtspiFocusInspector &) = delete;
    AtspiFocusInspector &operator=(const AtspiFocusInspector &) = delete;

    Answer isTrusted() override;
    Focus focusedElement() override;
    Answer hasTextRole(const Element &element) override;
    bool isTerminal(const Element &element) override;
    Answer isValueSettable(const Element &element) override;
    qint64 processId(const Element &element) override;

    // Whether a focus event has given an element that still counts as focused.
    bool isFollowingAnElement() const { return followed_ != nullptr; }

private:
    static void onFocusEvent(_AtspiEvent *event, void *self);
    bool ensureListening();
    void follow(_AtspiAccessible *element);

    QDBusConnection sessionBus_;
    _AtspiEventListener *listener_ = nullptr;
    bool listenFailed_ = false;
    _AtspiAccessible *followed_ = nullptr;
    unsigned followedProcess_ = 0;
};

} // namespace wendle
