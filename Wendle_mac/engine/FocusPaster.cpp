#include "FocusPaster.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/Task.h"

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// A question that ran out of time is no answer: the text stays on the clipboard, as for a focus
// that cannot be obtained, but the outcome and the log say what happened.
// quiet: says nothing in the log.
FocusPaster::ClipboardReason timedOut(const char *question, bool quiet)
{
    if (!quiet)
        qCWarning(lcPlatform).nospace() << "delivery: accessibility did not answer in time (" << question
                                        << "); the text stays on the clipboard";
    return FocusPaster::ClipboardReason::accessibilityTimedOut;
}

} // namespace

FocusPaster::FocusPaster(std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<FocusInspector> inspector,
                         std::shared_ptr<KeyPoster> keyPoster)
    : pasteboard_(std::move(pasteboard))
    , inspector_(std::move(inspector))
    , keyPoster_(std::move(keyPoster))
{}

QCoro::Task<FocusPaster::DeliveryMode> FocusPaster::deliver(QString text, bool pasteAtCursor)
{
    // The services are held here and the paster's lifetime checked after each wait: a paster
    // that went meanwhile has put nothing to restore in its scope.
    const std::shared_ptr<Pasteboard> pasteboard = pasteboard_;
    const std::shared_ptr<KeyPoster> keyPoster = keyPoster_;
    const CancellationToken alive = restores_.token();
    Decision decision;
    bool pasterGone = false;
    try {
        // Named (GCC 12, see Task.h).
        auto deciding = clipboardReason(pasteAtCursor, alive);
        decision = co_await std::move(deciding);
    } catch (const CancellationError &) {
        pasterGone = true;
    }
    // It went with the program while a program was waited for: nothing is left to deliver to,
    // and nothing waits any more.
    if (pasterGone)
        co_return DeliveryMode::clipboardOnly(ClipboardReason::pasteFailed);
    qCDebug(lcTiming, "focus queried");
    if (const auto *reason = std::get_if<ClipboardReason>(&decision)) {
        const ClipboardReason left = *reason;
        // Named (GCC 12, see Task.h).
        auto writing = pasteboard->writeText(text);
        co_await std::move(writing);
        co_return DeliveryMode::clipboardOnly(left);
    }

    const PasteTarget target = std::get<PasteTarget>(decision);
    // Open until the earlier contents are back: the clipboard is read and written through what
    // the shortcut needs.
    std::shared_ptr<void> prepared = keyPoster->prepare(target.process);
    PasteboardSnapshot snapshot;
    if (target.restore) {
        // Named (GCC 12, see Task.h).
        auto reading = pasteboard->snapshot();
        snapshot = co_await std::move(reading);
        qCDebug(lcTiming, "clipboard read");
    }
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
    // returns; the previous contents go back once it has had time to. Where the paste went is
    // unknown, nothing was read to put back: the text stays, so nothing is lost if it went
    // nowhere, and what the paste needs stays open as long as for any other.
    restores_.spawn([pasteboard = pasteboard_, keptChangeCount, snapshot = std::move(snapshot),
                     prepared = std::move(prepared)](CancellationToken token) -> QCoro::Task<void> {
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

std::shared_ptr<void> FocusPaster::prepare(bool pasteAtCursor)
{
    // The focus is asked only where the answer may open something.
    if (!keyPoster_->preparesPastes() || refusal(pasteAtCursor, true))
        return nullptr;
    const Decision decision = decide(inspector_->focusedElement(), true);
    if (const auto *target = std::get_if<PasteTarget>(&decision))
        return keyPoster_->prepare(target->process);
    return nullptr;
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

QCoro::Task<FocusPaster::Decision> FocusPaster::clipboardReason(bool pasteAtCursor, CancellationToken token)
{
    if (const std::optional<ClipboardReason> refused = refusal(pasteAtCursor, false))
        co_return *refused;
    FocusInspector::Focus focus = inspector_->focusedElement();
    if (!focus.element && focus.publishing) {
        // Held here: the paster may go while the program is waited for.
        const std::shared_ptr<FocusInspector> inspector = inspector_;
        // Named (GCC 12, see Task.h).
        auto waiting = inspector->publishedFocus(std::move(focus), publishingWait, std::move(token));
        focus = co_await std::move(waiting);
    }
    co_return decide(focus, false);
}

std::optional<FocusPaster::ClipboardReason> FocusPaster::refusal(bool pasteAtCursor, bool quiet)
{
    using Answer = FocusInspector::Answer;
    if (!pasteAtCursor)
        return ClipboardReason::userDisabled;
    const Answer trusted = inspector_->isTrusted();
    if (trusted == Answer::no) {
        if (!quiet)
            explain(ClipboardReason::accessibilityDenied, nullptr);
        return ClipboardReason::accessibilityDenied;
    }
    if (trusted == Answer::timedOut)
        return timedOut("whether it is enabled", quiet);
    return std::nullopt;
}

FocusPaster::Decision FocusPaster::decide(const FocusInspector::Focus &focus, bool quiet)
{
    using Answer = FocusInspector::Answer;
    if (!focus.element)
        return decideWithoutFocus(focus, quiet);
    const FocusInspector::Element &element = *focus.element;
    const Answer textCapable = isTextCapable(element);
    if (textCapable == Answer::no) {
        if (!quiet)
            explain(ClipboardReason::focusNotTextCapable, &element);
        return ClipboardReason::focusNotTextCapable;
    }
    if (textCapable == Answer::timedOut)
        return timedOut("whether the focus takes text", quiet);
    return PasteTarget{inspector_->isTerminal(element) ? KeyPoster::PasteShortcut::terminal
                                                       : KeyPoster::PasteShortcut::standard,
                       inspector_->processId(element)};
}

FocusPaster::Decision FocusPaster::decideWithoutFocus(const FocusInspector::Focus &focus, bool quiet)
{
    if (focus.timedOut)
        return timedOut("the focused element", quiet);
    if (!focus.activeWindow) {
        if (!quiet)
            explain(ClipboardReason::noFocusedElement, nullptr);
        return ClipboardReason::noFocusedElement;
    }
    // The program shows its window active but not where its focus is: the user dictating has a
    // place to type in mind, so the paste goes to it all the same, and the text stays on the
    // clipboard rather than being taken back by a restore when the keys went nowhere.
    if (!quiet)
        explainPasteWithoutFocus(*focus.activeWindow);
    return PasteTarget{KeyPoster::PasteShortcut::standard, inspector_->processId(*focus.activeWindow), false};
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

QString FocusPaster::describedProgram(const FocusInspector::Element &element)
{
    const QString name = inspector_->programName(element);
    const qint64 process = inspector_->processId(element);
    return name.isEmpty() ? u"process %1"_s.arg(process) : u"\"%1\" (process %2)"_s.arg(name).arg(process);
}

void FocusPaster::explain(ClipboardReason reason, const FocusInspector::Element *element)
{
    const qint64 process = element ? inspector_->processId(*element) : 0;
    if (!explained_.insert({int(reason), process}).second)
        return;
    switch (reason) {
    case ClipboardReason::accessibilityDenied:
        qCInfo(lcPlatform) << "delivery: the text stays on the clipboard: accessibility is off";
        break;
    case ClipboardReason::noFocusedElement:
        qCInfo(lcPlatform)
            << "delivery: the text stays on the clipboard: no program on the accessibility bus "
               "shows a focused element or an active window";
        break;
    case ClipboardReason::focusNotTextCapable:
        qCInfo(lcPlatform).noquote() << "delivery: the text stays on the clipboard: the focus in"
                                     << (element ? describedProgram(*element) : QString())
                                     << "is not a text field";
        break;
    default:
        break;
    }
}

void FocusPaster::explainPasteWithoutFocus(const FocusInspector::Element &window)
{
    // Its own entry: a program explained here may also be explained for a reason.
    if (!explained_.insert({-1, inspector_->processId(window)}).second)
        return;
    qCInfo(lcPlatform).noquote() << "delivery:" << describedProgram(window)
                                 << "shows no focused element; the text is pasted and stays on the clipboard";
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
