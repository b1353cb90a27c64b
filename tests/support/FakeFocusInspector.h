#pragma once

#include "core/FocusInspector.h"

#include <QObject>

#include <optional>

namespace wendle::test {

// Accessibility as the test arranges it: trusted or not, and a focused element (or none) with
// a text role or not, a settable value or not, and a terminal or not, shown by a given process.
// Any of the questions can be made to run out of time instead. Without a focused element, an
// active window may show none, its program perhaps publishing its elements, which then show
// the focus given.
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
        QString program = QStringLiteral("Fake Program");
    };

    Answer isTrusted() override { return trusted; }
    Focus focusedElement() override
    {
        if (focusTimesOut)
            return Focus::unanswered();
        if (focus)
            return Focus::of(focus);
        return Focus::notShownIn(activeWindow, activeWindow && publishes);
    }
    QCoro::Task<Focus> publishedFocus(Focus pending, std::chrono::milliseconds limit,
                                      CancellationToken token) override
    {
        waitedFor = limit;
        if (holdsPublishing) {
            // Named (GCC 12, see Task.h).
            auto waiting = waitForSignal(&neverPublished_, &QObject::destroyed, token);
            co_await std::move(waiting);
        }
        token.checkCancelled();
        if (published)
            co_return Focus::of(published);
        pending.publishing = false;
        co_return pending;
    }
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
    QString programName(const Element &element) override
    {
        return static_cast<const FakeElement &>(element).program;
    }

    void focusOn(bool textRole, bool settable, bool terminal = false)
    {
        focus = std::make_shared<FakeElement>(textRole, settable, terminal);
    }

    Answer trusted = Answer::yes;
    bool focusTimesOut = false;
    std::shared_ptr<FakeElement> focus = std::make_shared<FakeElement>(true, true);
    // Without a focused element: the active window that shows none, whether its program is
    // publishing its elements, and the focus they show then (none: they show none in time).
    std::shared_ptr<FakeElement> activeWindow;
    bool publishes = false;
    std::shared_ptr<FakeElement> published;
    // How long the delivery waited for the program; with holdsPublishing the wait lasts until
    // it is cancelled.
    std::optional<std::chrono::milliseconds> waitedFor;
    bool holdsPublishing = false;

private:
    QObject neverPublished_;
};

} // namespace wendle::test
