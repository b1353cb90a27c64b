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

    virtual ~FocusInspector() = default;

    // Whether accessibility is available to us, asked without prompting the user.
    virtual bool isTrusted() = 0;
    // The element that has the keyboard focus, or null when none can be obtained.
    virtual std::shared_ptr<Element> focusedElement() = 0;
    // Whether the element's role is one that takes typed text; false when the role cannot be
    // read.
    virtual bool hasTextRole(const Element &element) = 0;
    // Whether the element is a terminal, which pastes with a shortcut of its own; false when
    // the role cannot be read.
    virtual bool isTerminal(const Element &element) = 0;
    // Whether the element's value can be set by the user; false on any failure.
    virtual bool isValueSettable(const Element &element) = 0;
    // The id of the process that shows the element; 0 when it cannot be read.
    virtual qint64 processId(const Element &element) = 0;
};

} // namespace wendle
