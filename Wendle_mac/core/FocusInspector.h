#pragma once

#include "Task.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>

namespace wendle {

// The accessibility view of where the user is typing.
class FocusInspector {
public:
    // An element of another application's user interface, opaque outside its inspector; only
    // the inspector that returned it can answer questions about it.
    class Element {
    public:
        virtual ~Element() = default;
    };

    // An answer from another process. One that does not come in time (a hung program, a machine
    // under load) is neither a yes nor a no, and is not to be taken for either.
    enum class Answer {
        no,
        yes,
        timedOut
    };

    // The element that has the keyboard focus; without one, whether that is because a program
    // did not answer in time rather than because none could be obtained.
    struct Focus {
        static Focus of(std::shared_ptr<Element> focused)
        {
            Focus focus;
            focus.element = std::move(focused);
            return focus;
        }
        static Focus unanswered()
        {
            Focus focus;
            focus.timedOut = true;
            return focus;
        }
        static Focus notShownIn(std::shared_ptr<Element> window, bool publishing)
        {
            Focus focus;
            focus.activeWindow = std::move(window);
            focus.publishing = publishing;
            return focus;
        }

        std::shared_ptr<Element> element;
        bool timedOut = false;
        // Without an element: the active window, where its program shows the window but no
        // focused element in it (it publishes none, or has not yet).
        std::shared_ptr<Element> activeWindow;
        // With activeWindow: its program has just been asked to publish its elements, as some
        // build them only once an assistive technology asks, so its focus may show shortly.
        bool publishing = false;
    };

    virtual ~FocusInspector() = default;

    // Whether accessibility is available to us, asked without prompting the user.
    virtual Answer isTrusted() = 0;
    virtual Focus focusedElement() = 0;
    // For a focus whose program is publishing its elements: waits up to limit for the program to
    // show where its focus is, and returns the focus then; otherwise the pending one, no longer
    // publishing. Ends early with CancellationError when the token is cancelled.
    virtual QCoro::Task<Focus> publishedFocus(Focus pending, std::chrono::milliseconds limit,
                                              CancellationToken token)
    {
        (void)limit;
        token.checkCancelled();
        pending.publishing = false;
        co_return pending;
    }
    // Whether the element's role is one that takes typed text; no when the role cannot be read.
    virtual Answer hasTextRole(const Element &element) = 0;
    // Whether the element is a terminal, which pastes with a shortcut of its own; false when
    // the role cannot be read.
    virtual bool isTerminal(const Element &element) = 0;
    // Whether the element's value can be set by the user; no on any other failure.
    virtual Answer isValueSettable(const Element &element) = 0;
    // The id of the process that shows the element; 0 when it cannot be read.
    virtual qint64 processId(const Element &element) = 0;
    // The name of the program that shows the element, as the log names it; empty when it cannot
    // be read.
    virtual QString programName(const Element &element)
    {
        (void)element;
        return {};
    }
};

} // namespace wendle
