#pragma once

#include "core/FocusInspector.h"

namespace wendle::test {

// Accessibility as the test arranges it: trusted or not, and a focused element (or none) with
// a text role or not, a settable value or not, and a terminal or not, shown by a given process.
class FakeFocusInspector final : public FocusInspector {
public:
    struct FakeElement final : Element {
        FakeElement(bool textRole, bool settable, bool terminal = false)
            : hasTextRole(textRole)
            , isValueSettable(settable)
            , isTerminal(terminal)
        {}
        bool hasTextRole;
        bool isValueSettable;
        bool isTerminal;
        qint64 process = 4242;
    };

    bool isTrusted() override { return trusted; }
    std::shared_ptr<Element> focusedElement() override { return focus; }
    bool hasTextRole(const Element &element) override
    {
        return static_cast<const FakeElement &>(element).hasTextRole;
    }
    bool isTerminal(const Element &element) override
    {
        return static_cast<const FakeElement &>(element).isTerminal;
    }
    bool isValueSettable(const Element &element) override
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

    bool trusted = true;
    std::shared_ptr<FakeElement> focus = std::make_shared<FakeElement>(true, true);
};

} // namespace wendle::test
