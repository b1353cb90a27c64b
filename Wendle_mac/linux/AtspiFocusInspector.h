#pragma once

#include "core/FocusInspector.h"

#include <QDBusConnection>

#include <chrono>
#include <memory>
#include <optional>
#include <set>

struct _AtspiAccessible;
struct _AtspiEvent;
struct _AtspiEventListener;

namespace wendle {

class FocusSignal;

// Accessibility through AT-SPI2. The focused element is followed from focus events, which
// arrive on the main loop from the inspector's creation on, and checked again when asked, since
// an event may still be queued; walking the active window is the fallback when no element has
// been followed or the followed one no longer has the focus.
// Elements of our own process are never asked: the answer would need this very thread.
// Chromium (and every program built on it: Chrome, Edge, Electron's) shows its window but builds
// the elements of its pages only once an assistive technology asks one for its attributes: the
// program of an active window that shows no focused element is asked so, once.
class AtspiFocusInspector final : public FocusInspector {
public:
    // sessionBus is where the accessibility bus launcher is asked whether accessibility is on.
    explicit AtspiFocusInspector(QDBusConnection sessionBus = QDBusConnection::sessionBus());
    ~AtspiFocusInspector() override;
    AtspiFocusInspector(const AtspiFocusInspector &) = delete;
    AtspiFocusInspector &operator=(const AtspiFocusInspector &) = delete;

    // How long a program that has just published its elements on request is given before a
    // paste goes to it.
    static constexpr std::chrono::milliseconds publishedSettle{250};

    Answer isTrusted() override;
    Focus focusedElement() override;
    QCoro::Task<Focus> publishedFocus(Focus pending, std::chrono::milliseconds limit,
                                      CancellationToken token) override;
    Answer hasTextRole(const Element &element) override;
    bool isTerminal(const Element &element) override;
    Answer isValueSettable(const Element &element) override;
    qint64 processId(const Element &element) override;
    QString programName(const Element &element) override;

    // Whether a focus event has given an element that still counts as focused.
    bool isFollowingAnElement() const { return followed_ != nullptr; }

private:
    static void onFocusEvent(_AtspiEvent *event, void *self);
    bool ensureListening();
    void follow(_AtspiAccessible *element);
    // Asks the application to publish its elements, once for each program; whether it was asked
    // now.
    bool askToPublish(_AtspiAccessible *application);
    // Waits until limit has passed, or until the first focus event after the count eventsBefore
    // when one is given.
    QCoro::Task<void> waitForFocusEvents(std::chrono::milliseconds limit,
                                         std::optional<unsigned> eventsBefore, CancellationToken token);

    QDBusConnection sessionBus_;
    _AtspiEventListener *listener_ = nullptr;
    bool listenFailed_ = false;
    _AtspiAccessible *followed_ = nullptr;
    unsigned followedProcess_ = 0;
    // Focus events followed so far, and what tells a waiting delivery of each.
    unsigned focusEvents_ = 0;
    std::unique_ptr<FocusSignal> focusSignal_;
    // The programs (by process) asked to publish their elements.
    std::set<unsigned> askedToPublish_;
};

} // namespace wendle
