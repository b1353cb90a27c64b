#pragma once

#include <QtGlobal>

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
        std::shared_ptr<Element> element;
        bool timedOut = false;
    };

    virtual ~FocusInspector() = default;

    // Whether accessibility is available to us, asked without prompting the user.
    virtual Answer isTrusted() = 0;
    virtual Focus focusedElement() = 0;
    // Whether the element's role is one that takes typed text; no when the role cannot be read.
    virtual Answer hasTextRole(const Element &element) = 0;
    // Whether the element is a terminal, which pastes with a shortcut of its own; false when
    // the role cannot be read.
    virtual bool isTerminal(const Element &element) = 0;
    // Whether the element's value can be set by the user; no on any other failure.
    virtual Answer isValueSettable(const Element &element) = 0;
    // The id of the process that shows the element; 0 when it cannot be read.
    virtual qint64 processId(const Element &element) = 0;
};

} // namespace wendle
