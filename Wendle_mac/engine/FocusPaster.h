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

    FocusPaster(std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<FocusInspector> inspector,
                std::shared_ptr<KeyPoster> keyPoster);

    // Writes text to the clipboard and, when pasteAtCursor allows and the focus takes text,
    // posts the paste shortcut. Ends before the previous contents are put back; never fails.
    // What it waits on (another clipboard owner, a compositor's answer) suspends it, so the
    // main thread runs on meanwhile.
    QCoro::Task<DeliveryMode> deliver(QString text, bool pasteAtCursor);

    // The transcript as it may be pasted: without the control characters (C0 and C1 but tab
    // and line breaks, DEL) and bidirectional embeddings, overrides and isolates a remote
    // service could put in it. Pasted into a terminal, ESC starts a command sequence; in an
    // editor, an override makes the text read differently from what it is.
    static QString pasteableText(const QString &text);

private:
    // Where the paste shortcut goes: the shortcut the focused element takes and its program.
    struct PasteTarget {
        KeyPoster::PasteShortcut shortcut;
        qint64 process;
    };

    // The reason the text stays on the clipboard, or where the paste goes.
    std::variant<ClipboardReason, PasteTarget> clipboardReason(bool pasteAtCursor);
    FocusInspector::Answer isTextCapable(const FocusInspector::Element &element);
    static void restorePasteboard(Pasteboard &pasteboard, qint64 keptChangeCount,
                                  const PasteboardSnapshot &snapshot);

    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<FocusInspector> inspector_;
    std::shared_ptr<KeyPoster> keyPoster_;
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
