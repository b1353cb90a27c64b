#pragma once

#include "EngineEnums.h"
#include "core/FocusInspector.h"
#include "core/KeyPoster.h"
#include "core/Pasteboard.h"
#include "core/Task.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>

namespace wendle {

// Puts a finished transcript where the user is typing: on the clipboard, then a synthetic
// paste into the focused field, then the clipboard's previous contents back half a second
// later. When pasting is off or not possible the text stays on the clipboard and the outcome
// says why. Main thread only; keeps nothing between deliveries.
class FocusPaster {
public:
    enum class ClipboardReason {
        userDisabled,
        accessibilityDenied,
        noFocusedElement,
        focusNotTextCapable,
        pasteFailed,
        // Accessibility did not answer in time (a hung program, a loaded machine), so whether
        // the focus takes text is unknown and no paste is sent into it blind.
        accessibilityTimedOut
    };

    // pasted, or clipboardOnly with the reason the text was left on the clipboard.
    class DeliveryMode {
    public:
        static DeliveryMode pasted() { return DeliveryMode(std::nullopt); }
        static DeliveryMode clipboardOnly(ClipboardReason reason) { return DeliveryMode(reason); }

        bool isPasted() const { return !reason_; }
        // The reason of a clipboardOnly outcome; nothing for pasted.
        std::optional<ClipboardReason> clipboardReason() const { return reason_; }

        friend bool operator==(const DeliveryMode &, const DeliveryMode &) = default;

    private:
        explicit DeliveryMode(std::optional<ClipboardReason> reason)
            : reason_(reason)
        {}
        std::optional<ClipboardReason> reason_;
    };

    static constexpr std::chrono::milliseconds restoreDelay{500};
    // Where the clipboard tells when the text was read, a target that has not read it by the
    // restore delay (a loaded machine) is waited for, checking at each step, up to this limit.
    static constexpr std::chrono::milliseconds unreadRestoreLimit{5000};
    static constexpr std::chrono::milliseconds unreadCheckStep{50};
    // How long a delivery waits for a program that was just asked to publish its elements
    // (Chromium and the programs built on it) to show its focus: the text is ready and the user
    // waits. A program that takes longer gets the paste with the text left on the clipboard.
    static constexpr std::chrono::milliseconds publishingWait{1000};

    FocusPaster(std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<FocusInspector> inspector,
                std::shared_ptr<KeyPoster> keyPoster);

    // Writes text to the clipboard and, when pasteAtCursor allows and the focus takes text,
    // posts the paste shortcut. Ends before the previous contents are put back; never fails.
    // What it waits on (another clipboard owner, a compositor's answer) suspends it, so the
    // main thread runs on meanwhile.
    QCoro::Task<DeliveryMode> deliver(QString text, bool pasteAtCursor);

    // A transcript is on its way (the speech service or the model is working on it): where
    // pasteAtCursor allows and the focus takes text, opens what its paste will need (a
    // compositor's session), so that its start does not hold up the delivery, for as long as
    // the returned value is kept. Writes nothing and posts nothing, and waits for no program.
    std::shared_ptr<void> prepare(bool pasteAtCursor);

    // The transcript as it may be pasted: without the control characters (C0 and C1 but tab
    // and line breaks, DEL) and bidirectional embeddings, overrides and isolates a remote
    // service could put in it. Pasted into a terminal, ESC starts a command sequence; in an
    // editor, an override makes the text read differently from what it is.
    static QString pasteableText(const QString &text);

private:
    // Where the paste shortcut goes: the shortcut the focused element takes and its program,
    // and whether the clipboard's earlier contents go back afterwards.
    struct PasteTarget {
        KeyPoster::PasteShortcut shortcut;
        qint64 process;
        bool restore = true;
    };
    using Decision = std::variant<ClipboardReason, PasteTarget>;

    // The reason the text stays on the clipboard, or where the paste goes. A program that is
    // publishing its elements is waited for; a cancelled token ends the wait with
    // CancellationError.
    QCoro::Task<Decision> clipboardReason(bool pasteAtCursor, CancellationToken token);
    // What is known without waiting for any program: why the text stays on the clipboard
    // whatever the focus, or nothing. quiet: says nothing in the log of what it finds.
    std::optional<ClipboardReason> refusal(bool pasteAtCursor, bool quiet);
    // The decision for a focus as it is.
    Decision decide(const FocusInspector::Focus &focus, bool quiet);
    Decision decideWithoutFocus(const FocusInspector::Focus &focus, bool quiet);
    FocusInspector::Answer isTextCapable(const FocusInspector::Element &element);
    // Says in the log, once for each program and reason, why a delivery left the text on the
    // clipboard (or pasted it without knowing where): never the text itself.
    void explain(ClipboardReason reason, const FocusInspector::Element *element);
    void explainPasteWithoutFocus(const FocusInspector::Element &window);
    QString describedProgram(const FocusInspector::Element &element);
    static void restorePasteboard(Pasteboard &pasteboard, qint64 keptChangeCount,
                                  const PasteboardSnapshot &snapshot);

    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<FocusInspector> inspector_;
    std::shared_ptr<KeyPoster> keyPoster_;
    // The programs (by process, 0 for none) and reasons the log has explained already.
    std::set<std::pair<int, qint64>> explained_;
    // The clipboard restores still waiting: when the paster goes they restore at once, so the
    // user's clipboard is never left holding the transcript.
    TaskScope restores_;
};

template <>
struct EnumTable<FocusPaster::ClipboardReason> {
    using R = FocusPaster::ClipboardReason;
    static constexpr std::array<std::pair<R, std::string_view>, 6> entries{{
        {R::userDisabled, "userDisabled"},
        {R::accessibilityDenied, "accessibilityDenied"},
        {R::noFocusedElement, "noFocusedElement"},
        {R::focusNotTextCapable, "focusNotTextCapable"},
        {R::pasteFailed, "pasteFailed"},
        {R::accessibilityTimedOut, "accessibilityTimedOut"},
    }};
};

} // namespace wendle
