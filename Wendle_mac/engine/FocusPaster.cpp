#include "FocusPaster.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/Task.h"

using namespace Qt::StringLiterals;

namespace wendle {

FocusPaster::FocusPaster(std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<FocusInspector> inspector,
                         std::shared_ptr<KeyPoster> keyPoster)
    : pasteboard_(std::move(pasteboard))
    , inspector_(std::move(inspector))
    , keyPoster_(std::move(keyPoster))
{}

QCoro::Task<FocusPaster::DeliveryMode> FocusPaster::deliver(QString text, bool pasteAtCursor)
{
    const auto decision = clipboardReason(pasteAtCursor);
    qCDebug(lcTiming, "focus queried");
    if (const auto *reason = std::get_if<ClipboardReason>(&decision)) {
        const ClipboardReason left = *reason;
        // Named (GCC 12, see Task.h).
        auto writing = pasteboard_->writeText(text);
        co_await std::move(writing);
        co_return DeliveryMode::clipboardOnly(left);
    }

    // The services are held here and the paster's lifetime checked after each wait: a paster
    // that went meanwhile has put nothing to restore in its scope.
    const std::shared_ptr<Pasteboard> pasteboard = pasteboard_;
    const std::shared_ptr<KeyPoster> keyPoster = keyPoster_;
    const CancellationToken alive = restores_.token();
    const PasteTarget target = std::get<PasteTarget>(decision);
    // Named (GCC 12, see Task.h).
    auto reading = pasteboard->snapshot();
    PasteboardSnapshot snapshot = co_await std::move(reading);
    qCDebug(lcTiming, "clipboard read");
    // The shortcut goes once other programs read the text, not the contents before. The count
    // is taken at the write: a copy made while the write completes is the user's.
    // Named (GCC 12, see Task.h).
    auto writing = pasteboard->writeText(text);
    const qint64 keptChangeCount = pasteboard->changeCount();
    co_await std::move(writing);
    qCDebug(lcTiming, "clipboard written");
    if (alive.isCancelled())
        co_return DeliveryMode::clipboardOnly(ClipboardReason::pasteFailed);
    // Named (GCC 12, see Task.h).
    auto posting = keyPoster->postPasteShortcut(target.shortcut, target.process);
    const bool posted = co_await std::move(posting);
    if (!posted || alive.isCancelled())
        co_return DeliveryMode::clipboardOnly(ClipboardReason::pasteFailed);
    qCDebug(lcTiming, "paste posted");

    // The target reads the clipboard when it handles the shortcut, at some point after this
    // returns; the previous contents go back once it has had time to.
    restores_.spawn([pasteboard = pasteboard_, keptChangeCount,
                     snapshot = std::move(snapshot)](CancellationToken token) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto sleeping = wendle::sleep(restoreDelay, token);
            co_await std::move(sleeping);
            // Putting the old contents back before the target has read the transcript would
            // paste those instead: a target slowed down past the delay is waited for.
            for (auto waited = restoreDelay; waited < unreadRestoreLimit && !snapshot.isEmpty()
                 && pasteboard->changeCount() == keptChangeCount && pasteboard->textReads() == 0;
                 waited += unreadCheckStep) {
                auto stepping = wendle::sleep(unreadCheckStep, token);
                co_await std::move(stepping);
            }
        } catch (...) {}
        restorePasteboard(*pasteboard, keptChangeCount, snapshot);
    });
    co_return DeliveryMode::pasted();
}

QString FocusPaster::pasteableText(const QString &text)
{
    const auto kept = [](QChar c) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r')
            return true;
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return false;
        return !(u >= 0x202a && u <= 0x202e) && !(u >= 0x2066 && u <= 0x2069);
    };
    QString result;
    result.reserve(text.size());
    // Every removed character lies in the BMP, so surrogate pairs pass through whole.
    for (QChar c : text)
        if (kept(c))
            result.append(c);
    return result;
}

std::variant<FocusPaster::ClipboardReason, FocusPaster::PasteTarget> FocusPaster::clipboardReason(
    bool pasteAtCursor)
{
    using Answer = FocusInspector::Answer;
    // A question that ran out of time is no answer: the text stays on the clipboard, as for a
    // focus that cannot be obtained, but the outcome and the log say what happened.
    const auto timedOut = [](const char *question) {
        qCWarning(lcPlatform).nospace() << "delivery: accessibility did not answer in time (" << question
                                        << "); the text stays on the clipboard";
        return ClipboardReason::accessibilityTimedOut;
    };
    if (!pasteAtCursor)
        return ClipboardReason::userDisabled;
    switch (inspector_->isTrusted()) {
    case Answer::no:
        return ClipboardReason::accessibilityDenied;
    case Answer::timedOut:
        return timedOut("whether it is enabled");
    case Answer::yes:
        break;
    }
    const FocusInspector::Focus focus = inspector_->focusedElement();
    if (!focus.element)
        return focus.timedOut ? timedOut("the focused element") : ClipboardReason::noFocusedElement;
    const FocusInspector::Element &element = *focus.element;
    switch (isTextCapable(element)) {
    case Answer::no:
        return ClipboardReason::focusNotTextCapable;
    case Answer::timedOut:
        return timedOut("whether the focus takes text");
    case Answer::yes:
        break;
    }
    return PasteTarget{inspector_->isTerminal(element) ? KeyPoster::PasteShortcut::terminal
                                                       : KeyPoster::PasteShortcut::standard,
                       inspector_->processId(element)};
}

FocusInspector::Answer FocusPaster::isTextCapable(const FocusInspector::Element &element)
{
    using Answer = FocusInspector::Answer;
    // Either test passing is enough; a role that could not be read leaves it to the other.
    const Answer role = inspector_->hasTextRole(element);
    if (role == Answer::yes)
        return Answer::yes;
    const Answer settable = inspector_->isValueSettable(element);
    if (settable == Answer::yes || role == Answer::no)
        return settable;
    return Answer::timedOut;
}

void FocusPaster::restorePasteboard(Pasteboard &pasteboard, qint64 keptChangeCount,
                                    const PasteboardSnapshot &snapshot)
{
    // Someone wrote after us (the user copying, or our next delivery): theirs stays.
    if (pasteboard.changeCount() != keptChangeCount)
        return;
    // Its owner stopped answering while it was read: what could not be read is lost, and the
    // log says so rather than the restore passing for whole.
    if (snapshot.incomplete && snapshot.isEmpty())
        qCWarning(lcPlatform) << "clipboard: what was copied before could not be read in time; the "
                                 "transcript stays on the clipboard";
    else if (snapshot.incomplete)
        qCWarning(lcPlatform).noquote()
            << "clipboard: put back" << snapshot.size()
            << "formats of what was copied before; not read in time:"
            << (snapshot.unread.isEmpty() ? u"the others"_s : snapshot.unread.join(u", "));
    // The clipboard was empty before: the transcript stays rather than an empty clipboard.
    if (snapshot.isEmpty())
        return;
    // Not awaited: a paster that goes restores at once, and the clipboard finishes the write in
    // its own time.
    (void)pasteboard.restore(snapshot);
}

} // namespace wendle
