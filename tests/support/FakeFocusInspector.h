#pragma once

#include "platform/FocusInspector.h"

namespace wendle::test {

// Accessibility as the test arranges it: trusted or not, and a focused element (or none) with
// a text role or not and a settable value or not.
class FakeFocusInspector final : public FocusInspector {
public:
    struct FakeElement final : Element {
        FakeElement(bool textRole, bool settable)
            : hasTextRole(textRole)
            , isValueSettable(settable)
        {
        }
        bool hasTextRole;
        bool isValueSettable;
    };

    bool isTrusted() override { return trusted; }
    std::shared_ptr<Element> focusedElement() override { return focus; }
    bool hasTextRole(const Element &element) override { return static_cast<const FakeElement &>(element).hasTextRole; }
    bool isValueSettable(const Element &element) override
    {
        return static_cast<const FakeElement &>(element).isValueSettable;
    }

    void focusOn(bool textRole, bool settable) { focus = std::make_shared<FakeElement>(textRole, settable); }

    bool trusted = true;
    std::shared_ptr<FakeElement> focus = std::make_shared<FakeElement>(true, true);
};

} // namespace wendle::test
