#pragma once

#include "core/FocusInspector.h"

namespace wendle::test {

// Accessibility as the test arranges it: trusted or not, and a focused element (or none) with
// a text role or not, a settable value or not, and a terminal or not, shown by a given process.
// Any of the questions can be made to run out of time instead.
class FakeFocusInspector final : public FocusInspector {
public:
    struct FakeElement final : Element {
        FakeElement(bool textRole, bool settable, bool terminal = false)
            : hasTextRole(textRole ? Answer::yes : Answer::no)
            , isValueSettable(settable ? Answer::yes : Answer::no)
            , isTerminal(terminal)
        {}
        Answer hasTextRole;
        Answer isValueSettable;
        bool isTerminal;
        qint64 process = 4242;
    };

    Answer isTrusted() override { return trusted; }
    Focus focusedElement() override { return {focusTimesOut ? nullptr : focus, focusTimesOut}; }
    Answer hasTextRole(const Element &element) override
    {
        return static_cast<const FakeElement &>(element).hasTextRole;
    }
    bool isTerminal(const Element &element) override
    {
        return static_cast<const FakeElement &>(element).isTerminal;
    }
    Answer isValueSettable(const Element &element) override
    {
        return static_cast<const FakeElement &>(element).isValueSettable;
    }
    qint64 processId(const Element &element) override
    {
        return static_cast<const FakeElement &>(element).process;
    }

    void focusOn(bool textRole, bool settable, bool terminal = false)
    {
        focus = std::make_shared<FakeElement>(textRole, settable, terminal);
    }

    Answer trusted = Answer::yes;
    bool focusTimesOut = false;
    std::shared_ptr<FakeElement> focus = std::make_shared<FakeElement>(true, true);
};

} // namespace wendle::test
