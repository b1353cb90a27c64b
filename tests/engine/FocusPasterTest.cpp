/*
 * Drives `FocusPaster::deliver` against fake pasteboard, focus inspector, key poster and clock. It
 * decides whether a transcript is pasted at the cursor or only left on the clipboard, and names
 * the reason. Each delivery writes the transcript first. A paste then takes a snapshot of the
 * earlier clipboard, posts one paste key event and arms a timed restore on the fake clock.
 * Advancing that clock shows when the snapshot goes back, or why it does not: another writer, an
 * unread target, a partial snapshot or no shown focus. Other tests pin the logged reasons, the
 * paste shortcut and target process, the preparation lifetime, and the character filter
 * `pasteableText`.
 */
#include "engine/FocusPaster.h"

#include "support/FakeClock.h"
#include "support/FakeFocusInspector.h"
#include "support/FakeKeyPoster.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "core/Logging.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace wendle;
using namespace Qt::StringLiterals;
using Reason = FocusPaster::ClipboardReason;
using Mode = FocusPaster::DeliveryMode;
using Answer = FocusInspector::Answer;

namespace {

// Earlier clipboard contents with three formats in a fixed order. Restores are compared against
// this whole snapshot, so a lost format or a changed order fails; the plain format's text is what
// `text()` shows after a restore.
const PasteboardSnapshot richContents{
    {QStringLiteral("text/plain"), QByteArray("plain twin")},
    {QStringLiteral("text/html"), QByteArray("<b>rich</b>")},
    {QStringLiteral("application/x-wendle-binary"), QByteArray("\x00\xff\x01 bytes", 9)},
};

// Fresh fakes for each test; the clock is not handed to the paster here, so the fake clock is one
// that timed waits in `FocusPaster` reach on their own.
struct FocusPasterFixture : ::testing::Test {
    test::FakeClock clock;
    std::shared_ptr<test::FakePasteboard> pasteboard = std::make_shared<test::FakePasteboard>();
    std::shared_ptr<test::FakeFocusInspector> inspector = std::make_shared<test::FakeFocusInspector>();
    std::shared_ptr<test::FakeKeyPoster> keys = std::make_shared<test::FakeKeyPoster>();
    FocusPaster paster{pasteboard, inspector, keys};
};

} // namespace

// Fixes the six reasons in declared order and checks `rawValue` and `fromRawValue` round-trip for
// each; a case added without its string fails on the size check first.
TEST(FocusPasterVocabulary, ReasonsKeepTheirOrderAndRawValues)
{
    const auto cases = allCases<Reason>();
    const QStringList raw{u"userDisabled"_s,        u"accessibilityDenied"_s, u"noFocusedElement"_s,
                          u"focusNotTextCapable"_s, u"pasteFailed"_s,         u"accessibilityTimedOut"_s};
    ASSERT_EQ(cases.size(), std::size_t(raw.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), raw[qsizetype(i)]);
        EXPECT_EQ(fromRawValue<Reason>(raw[qsizetype(i)]), cases[i]);
    }
    // Wrong case, a different outcome's name, empty text and a trailing space must all give
    // `std::nullopt`.
    for (const char *other : {"UserDisabled", "pasted", "", "pasteFailed "})
        EXPECT_EQ(fromRawValue<Reason>(QString::fromLatin1(other)), std::nullopt) << other;
}

// `DeliveryMode` compares both the kind and, for clipboard-only, the reason; `pasted()` never
// equals any clipboard-only mode.
TEST(FocusPasterVocabulary, DeliveryModesAreEqualOnlyWithTheSameReason)
{
    EXPECT_EQ(Mode::pasted(), Mode::pasted());
    EXPECT_EQ(Mode::clipboardOnly(Reason::pasteFailed), Mode::clipboardOnly(Reason::pasteFailed));
    EXPECT_NE(Mode::clipboardOnly(Reason::pasteFailed), Mode::clipboardOnly(Reason::userDisabled));
    for (Reason reason : allCases<Reason>())
        EXPECT_NE(Mode::pasted(), Mode::clipboardOnly(reason));
}

// One row of accessibility answers and poster behaviour with the mode `deliver` must return for
// it.
struct ReasonCase {
    const char *name;
    bool pasteAtCursor;
    bool trusted;
    bool focused;
    bool textRole;
    bool settable;
    bool posterWorks;
    Mode expected;
};

class FocusPasterReasons : public FocusPasterFixture, public ::testing::WithParamInterface<ReasonCase> {};

// Whatever the decision, the transcript replaces the clipboard; only a paste posts keys and arms
// the restore.
TEST_P(FocusPasterReasons, DecidesAndLeavesTheTranscriptOnTheClipboard)
{
    const ReasonCase &c = GetParam();
    pasteboard->contents = richContents;
    inspector->trusted = c.trusted ? Answer::yes : Answer::no;
    inspector->focusOn(c.textRole, c.settable);
    // `focusOn` always installs an element, so a missing focus is made by clearing it afterwards.
    if (!c.focused)
        inspector->focus.reset();
    keys->succeeds = c.posterWorks;

    EXPECT_EQ(test::await(paster.deliver(u"hello there"_s, c.pasteAtCursor)), c.expected);
    EXPECT_EQ(pasteboard->text(), u"hello there"_s);
    if (c.expected.isPasted()) {
        EXPECT_EQ(keys->posts, 1);
        // The one pending sleep is the timed restore armed after the paste.
        EXPECT_EQ(clock.pendingSleeps(), 1);
        return;
    }
    // No paste: the earlier contents are gone for good and nothing is put back.
    EXPECT_EQ(keys->posts, 0);
    EXPECT_EQ(clock.pendingSleeps(), 0);
    // With no restore armed, time passing leaves only the transcript's single format and counts no
    // restore.
    clock.advance(1s);
    EXPECT_EQ(pasteboard->contents.size(), 1);
    EXPECT_EQ(pasteboard->restores, 0);
}

// Checks run in a fixed order: the setting first, then trust, focus, text capability, then the
// poster. A text role alone or a settable value alone is enough to paste; only an element with
// neither counts as not text-capable.
INSTANTIATE_TEST_SUITE_P(Cases, FocusPasterReasons,
                         ::testing::Values(ReasonCase{"offEvenWithATextFieldFocused", false, true, true, true,
                                                      true, true, Mode::clipboardOnly(Reason::userDisabled)},
                                           ReasonCase{"notTrusted", true, false, true, true, true, true,
                                                      Mode::clipboardOnly(Reason::accessibilityDenied)},
                                           ReasonCase{"nothingFocused", true, true, false, true, true, true,
                                                      Mode::clipboardOnly(Reason::noFocusedElement)},
                                           ReasonCase{"buttonFocused", true, true, true, false, false, true,
                                                      Mode::clipboardOnly(Reason::focusNotTextCapable)},
                                           ReasonCase{"eventsCannotBeCreated", true, true, true, true, true,
                                                      false, Mode::clipboardOnly(Reason::pasteFailed)},
                                           ReasonCase{"textRoleWithoutSettableValue", true, true, true, true,
                                                      false, true, Mode::pasted()},
                                           ReasonCase{"otherRoleWithSettableValue", true, true, true, false,
                                                      true, true, Mode::pasted()}),
                         [](const auto &test) { return std::string(test.param.name); });

// A question accessibility did not answer in time is no answer: nothing is pasted blind, and the
// outcome and the log say it was a time-out rather than a denial or a missing focus. A test
// that passes without the missing answer still decides.
TEST_F(FocusPasterFixture, AnAccessibilityTimeOutLeavesTheTextOnTheClipboardAsATimeOut)
{
    struct Case {
        const char *name;
        Answer trusted;
        bool focusTimesOut;
        Answer textRole;
        Answer settable;
        Mode expected;
    };
    // An unanswered question that could change the outcome ends as this time-out. An answer that
    // already settles it, such as a settable value or a text role, still pastes.
    const Mode timedOut = Mode::clipboardOnly(Reason::accessibilityTimedOut);
    const Case cases[] = {
        {"whether accessibility is on", Answer::timedOut, false, Answer::yes, Answer::yes, timedOut},
        {"the focused element", Answer::yes, true, Answer::yes, Answer::yes, timedOut},
        {"the role, the value not settable", Answer::yes, false, Answer::timedOut, Answer::no, timedOut},
        {"the role and the value", Answer::yes, false, Answer::timedOut, Answer::timedOut, timedOut},
        {"the value, the role another", Answer::yes, false, Answer::no, Answer::timedOut, timedOut},
        {"the role, the value settable", Answer::yes, false, Answer::timedOut, Answer::yes, Mode::pasted()},
        {"the value, the role a text role", Answer::yes, false, Answer::yes, Answer::timedOut,
         Mode::pasted()},
    };
    // The same paster and fakes carry over between rows, hence the key-post delta and the capture
    // made anew for each row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log(lcPlatform(), test::LogCapture::Levels::warnings);
        inspector->trusted = c.trusted;
        inspector->focusTimesOut = c.focusTimesOut;
        // Starts from an element with neither role nor settable value, then overrides both answers
        // with the row's three-valued ones.
        inspector->focusOn(false, false);
        inspector->focus->hasTextRole = c.textRole;
        inspector->focus->isValueSettable = c.settable;
        const int postsBefore = keys->posts;

        EXPECT_EQ(test::await(paster.deliver(u"spoken"_s, true)), c.expected);
        EXPECT_EQ(pasteboard->text(), u"spoken"_s);
        EXPECT_EQ(keys->posts - postsBefore, c.expected.isPasted() ? 1 : 0);
        EXPECT_EQ(log.startingWith(u"delivery: accessibility did not answer in time"_s).size(),
                  c.expected.isPasted() ? 0 : 1);
        // Lets any restore armed by a pasted row fire before the next row writes.
        clock.advance(1s);
    }
}

// A program that shows its window active but not where its focus is gets the paste all the
// same, with the text left on the clipboard: no restore takes it back when the keys went
// nowhere. A program that was just asked to publish its elements is waited for, and what it
// then shows decides as any focus does.
TEST_F(FocusPasterFixture, AWindowWithoutAShownFocusGetsThePasteAndTheTextStays)
{
    using Element = test::FakeFocusInspector::FakeElement;
    struct Case {
        const char *name;
        bool publishes;
        std::shared_ptr<Element> published;
        Mode expected;
        bool restored;
    };
    // The window and the field share process 777, so the paste target is checked against the
    // program that owns the window.
    const auto window = std::make_shared<Element>(false, false);
    window->process = 777;
    const auto field = std::make_shared<Element>(true, true);
    field->process = 777;
    const Case cases[] = {
        {"shows no focus", false, nullptr, Mode::pasted(), false},
        {"publishing, then a text field", true, field, Mode::pasted(), true},
        {"publishing, then a button", true, std::make_shared<Element>(false, false),
         Mode::clipboardOnly(Reason::focusNotTextCapable), false},
        {"publishing, nothing in time", true, nullptr, Mode::pasted(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with fresh earlier contents, so a restore would show "plain twin".
        pasteboard->writeFromElsewhere(richContents);
        inspector->focus.reset();
        inspector->activeWindow = window;
        inspector->publishes = c.publishes;
        inspector->published = c.published;
        // Cleared so the check below sees only this delivery's wait.
        inspector->waitedFor.reset();
        const int postsBefore = keys->posts;
        keys->lastTargetProcess = 0;

        EXPECT_EQ(test::await(paster.deliver(u"spoken"_s, true)), c.expected);
        // A wait is requested, for exactly `FocusPaster::publishingWait`, only when the program is
        // publishing.
        EXPECT_EQ(inspector->waitedFor,
                  c.publishes ? std::optional(FocusPaster::publishingWait) : std::nullopt);
        EXPECT_EQ(keys->posts - postsBefore, c.expected.isPasted() ? 1 : 0);
        if (c.expected.isPasted()) {
            // Even with no element shown, the keys are aimed at the active window's process.
            EXPECT_EQ(keys->lastTargetProcess, 777);
        }
        // Six seconds is past the longest restore wait, so whatever will be put back already has
        // been. Only a paste into a shown text field restores; a paste with no shown focus leaves
        // "spoken".
        clock.advance(6s);
        EXPECT_EQ(pasteboard->text(), c.restored ? u"plain twin"_s : u"spoken"_s);
    }
}

// Why a delivery only copied, or pasted without a shown focus, is logged once for each program,
// and never with the text.
TEST_F(FocusPasterFixture, TheLogSaysOncePerProgramWhyTheTextWasOnlyCopied)
{
    test::LogCapture log(lcPlatform());
    // Two deliveries per situation; the expected log has one line for each, proving repeats are
    // dropped.
    const auto deliverTwice = [&] {
        for (int i = 0; i < 2; ++i)
            test::await(paster.deliver(u"secret words"_s, true));
    };
    inspector->trusted = Answer::no;
    deliverTwice();
    inspector->trusted = Answer::yes;
    inspector->focus.reset();
    deliverTwice();
    // Different processes count as different programs, so each gets its own line.
    for (const qint64 process : {501, 502}) {
        inspector->focusOn(false, false);
        inspector->focus->process = process;
        deliverTwice();
    }
    inspector->focus.reset();
    inspector->activeWindow = std::make_shared<test::FakeFocusInspector::FakeElement>(false, false);
    inspector->activeWindow->program = u"Chromium"_s;
    inspector->activeWindow->process = 503;
    deliverTwice();

    // Logging goes at the default levels, so every line here is the whole log. No line contains
    // the dictated "secret words".
    EXPECT_EQ(
        log.lines(),
        (QStringList{
            u"delivery: the text stays on the clipboard: accessibility is off"_s,
            u"delivery: the text stays on the clipboard: no program on the accessibility bus shows a "
            "focused element or an active window"_s,
            u"delivery: the text stays on the clipboard: the focus in \"Fake Program\" (process 501) is not "
            "a text field"_s,
            u"delivery: the text stays on the clipboard: the focus in \"Fake Program\" (process 502) is not "
            "a text field"_s,
            u"delivery: \"Chromium\" (process 503) shows no focused element; the text is pasted and stays "
            "on the clipboard"_s,
        }));
}

// The key poster learns whose field it pastes into: on a Wayland session it can reach some
// programs and not others.
TEST_F(FocusPasterFixture, ATerminalGetsTheTerminalPasteShortcutAndThePosterTheFocusedProgram)
{
    // Clearing the settable flag on the terminal row keeps the terminal flag as the likely cause
    // of the shortcut choice.
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "text field");
        inspector->focusOn(true, !terminal, terminal);
        inspector->focus->process = terminal ? 1001 : 1002;
        ASSERT_EQ(test::await(paster.deliver(u"ls -l"_s, true)), Mode::pasted());
        EXPECT_EQ(keys->lastShortcut,
                  terminal ? KeyPoster::PasteShortcut::terminal : KeyPoster::PasteShortcut::standard);
        EXPECT_EQ(keys->lastTargetProcess, terminal ? 1001 : 1002);
    }
}

// What the paste needs (on GNOME the compositor's session, whose clipboard the paste reads and
// writes through) is opened for the focused program and kept until the earlier contents are
// back, or let go at once when nothing is pasted; a dictation's preparation opens it only where
// the focus takes text, and says nothing of what it finds.
TEST_F(FocusPasterFixture, WhatThePasteNeedsIsKeptUntilTheEarlierContentsAreBack)
{
    // The fixture's inspector already has a focused element; only its process is set.
    inspector->focus->process = 1003;
    test::LogCapture log(lcPlatform(), test::LogCapture::Levels::warnings);
    // Only with paste-at-cursor on and a text-capable focus does `prepare` return a handle and
    // tell the poster the process. Each handle here is dropped at once, so none stays held.
    EXPECT_NE(paster.prepare(true), nullptr);
    EXPECT_EQ(keys->lastPreparedProcess, 1003);
    EXPECT_EQ(paster.prepare(false), nullptr);
    inspector->focusOn(false, false);
    // A focus that takes no text, and a focus query that times out, both give no handle, and
    // neither logs a warning.
    EXPECT_EQ(paster.prepare(true), nullptr);
    inspector->focusTimesOut = true;
    EXPECT_EQ(paster.prepare(true), nullptr);
    EXPECT_EQ(keys->preparations, 1);
    // One preparation was made in all, and the dropped handle released it.
    EXPECT_EQ(keys->preparationsKept(), 0);
    EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join(u'\n'));

    inspector->focusTimesOut = false;
    inspector->focusOn(true, true);
    pasteboard->contents = richContents;
    ASSERT_EQ(test::await(paster.deliver(u"dictated"_s, true)), Mode::pasted());
    // A delivery holds its preparation until the timed restore runs at 500 ms.
    EXPECT_EQ(keys->preparationsKept(), 1);
    clock.advance(500ms);
    EXPECT_EQ(pasteboard->contents, richContents);
    EXPECT_EQ(keys->preparationsKept(), 0);

    // A failed paste releases its preparation at once instead of waiting for a restore.
    keys->succeeds = false;
    ASSERT_EQ(test::await(paster.deliver(u"dictated"_s, true)), Mode::clipboardOnly(Reason::pasteFailed));
    EXPECT_EQ(keys->preparationsKept(), 0);
}

TEST_F(FocusPasterFixture, PutsEveryFormatBackInOrderAfterHalfASecond)
{
    pasteboard->contents = richContents;
    ASSERT_EQ(test::await(paster.deliver(u"dictated"_s, true)), Mode::pasted());
    // The restore fires exactly at 500 ms: 499 ms still shows the transcript, one more millisecond
    // brings back every format in order.
    clock.advance(499ms);
    EXPECT_EQ(pasteboard->text(), u"dictated"_s);
    clock.advance(1ms);
    EXPECT_EQ(pasteboard->contents, richContents);
}

// Where the clipboard tells when the transcript was read, a target that has not read it by the
// half second (a loaded machine) gets it before the old contents go back, up to 5 s; where it
// cannot tell, the restore comes at the half second as always.
TEST_F(FocusPasterFixture, TheRestoreWaitsForATargetThatHasNotReadTheTranscript)
{
    struct Case {
        const char *name;
        std::optional<int> readsAt; // ms after the delivery; none: never read
        bool clipboardTells;
        std::chrono::milliseconds restoredBy;
    };
    const Case cases[] = {
        {"cannot tell", std::nullopt, false, 500ms},
        {"read at once", 30, true, 500ms},
        {"read late", 1200, true, 1250ms},
        {"never read", std::nullopt, true, 5000ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard->contents = richContents;
        // `reads` set means the clipboard can report reads; 0 is "not read yet", 1 "read".
        pasteboard->reads = c.clipboardTells ? std::optional<int>(0) : std::nullopt;
        ASSERT_EQ(test::await(paster.deliver(u"dictated"_s, true)), Mode::pasted());
        std::chrono::milliseconds now{0};
        // Steps in 10 ms until the transcript is gone, so `now` ends within one step of the
        // restore. For "read late", the read flips at 1200 ms and the restore is expected between
        // 1240 and 1250 ms; an unread target is held to the 5000 ms cap.
        for (; now < 6s && pasteboard->text() == u"dictated"_s; now += 10ms) {
            if (c.readsAt && now.count() == *c.readsAt)
                pasteboard->reads = 1;
            clock.advance(10ms);
        }
        EXPECT_EQ(pasteboard->contents, richContents);
        EXPECT_GE(now + 10ms, c.restoredBy) << "restored at " << now.count() << " ms";
        EXPECT_LE(now, c.restoredBy) << "restored at " << now.count() << " ms";
    }
}

TEST_F(FocusPasterFixture, KeepsWhatAnotherProgramWroteMeanwhile)
{
    pasteboard->contents = richContents;
    test::await(paster.deliver(u"dictated"_s, true));
    // The foreign write at 300 ms falls before the 500 ms restore. The restore sees contents it
    // did not write and leaves them, counting no restore.
    clock.advance(300ms);
    const PasteboardSnapshot theirs{{QStringLiteral("text/plain"), QByteArray("copied by the user")}};
    pasteboard->writeFromElsewhere(theirs);
    clock.advance(1s);
    EXPECT_EQ(pasteboard->contents, theirs);
    EXPECT_EQ(pasteboard->restores, 0);
}

TEST_F(FocusPasterFixture, TwoQuickDeliveriesEndWithTheFirstTranscript)
{
    pasteboard->contents = richContents;
    test::await(paster.deliver(u"first"_s, true));
    // The second delivery, at 200 ms, snapshots the clipboard holding "first". At 500 ms the first
    // restore finds "second" and stands back. At 700 ms the second restore puts back its snapshot,
    // "first", so exactly one restore is counted.
    clock.advance(200ms);
    test::await(paster.deliver(u"second"_s, true));
    // The first restore finds the second delivery's write and stands back.
    clock.advance(300ms);
    EXPECT_EQ(pasteboard->text(), u"second"_s);
    clock.advance(200ms);
    EXPECT_EQ(pasteboard->text(), u"first"_s);
    EXPECT_EQ(pasteboard->restores, 1);
}

// An owner that stopped answering while the snapshot was read: what was read goes back, and the
// log names what could not be, instead of the restore passing for whole.
TEST_F(FocusPasterFixture, APartSnapshotIsPutBackAndTheLogSaysWhatIsMissing)
{
    struct Case {
        const char *name;
        PasteboardSnapshot read;
        QString logged;
        QString textAfter;
    };
    // Only the plain format was read. The unread list names formats, including one absent from
    // `richContents`, to show the log reports what the snapshot says, not a diff.
    PasteboardSnapshot part{richContents.first()};
    part.incomplete = true;
    part.unread = {u"text/html"_s, u"image/png"_s};
    // An incomplete snapshot with no formats at all: nothing can go back, so the transcript stays.
    PasteboardSnapshot nothing;
    nothing.incomplete = true;
    const Case cases[] = {
        {"some formats read", part,
         u"clipboard: put back 1 formats of what was copied before; not read in time: text/html, image/png"_s,
         u"plain twin"_s},
        {"not even the list of formats", nothing,
         u"clipboard: what was copied before could not be read in time; the transcript stays on the clipboard"_s,
         u"dictated"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log(lcPlatform(), test::LogCapture::Levels::warnings);
        pasteboard->writeFromElsewhere(c.read);
        ASSERT_EQ(test::await(paster.deliver(u"dictated"_s, true)), Mode::pasted());
        clock.advance(500ms);
        EXPECT_EQ(pasteboard->text(), c.textAfter);
        EXPECT_EQ(log.lines(), QStringList{c.logged});
    }
}

// With nothing on the clipboard before, there is no snapshot to put back, so the transcript
// remains and no restore is counted.
TEST_F(FocusPasterFixture, AnEmptyClipboardKeepsTheTranscript)
{
    test::await(paster.deliver(u"dictated"_s, true));
    clock.advance(1s);
    EXPECT_EQ(pasteboard->text(), u"dictated"_s);
    EXPECT_EQ(pasteboard->restores, 0);
}

// No snapshot is taken when paste-at-cursor is off or accessibility is denied; one paste-bound
// delivery takes exactly one.
TEST_F(FocusPasterFixture, SnapshotIsTakenOnlyForAPaste)
{
    test::await(paster.deliver(u"a"_s, false));
    inspector->trusted = Answer::no;
    test::await(paster.deliver(u"b"_s, true));
    EXPECT_EQ(pasteboard->snapshots, 0);
    inspector->trusted = Answer::yes;
    test::await(paster.deliver(u"c"_s, true));
    EXPECT_EQ(pasteboard->snapshots, 1);
}

// Removes C0 controls except tab, line feed and carriage return, plus DEL, the C1 range
// U+0080–U+009F, and the bidi embeddings, overrides and isolates. Only the control character of an
// escape sequence goes, so "\x1b[2J" becomes "[2J". The code points next to each removed range,
// other formatting marks and characters beyond the BMP pass unchanged, and input of controls alone
// yields an empty string.
TEST(FocusPasterText, PasteableTextDropsControlAndBidiCharactersOnly)
{
    struct Case {
        const char *name;
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"plain text, tabs and line breaks stay", u"one\ttwo\nthree\r\nfour"_s, u"one\ttwo\nthree\r\nfour"_s},
        {"terminal escape sequence loses its ESC", u"ls\x1b[2J\x1b]0;title\x07 done"_s,
         u"ls[2J]0;title done"_s},
        {"NUL, backspace, DEL (octal 177)", u"a\0b\bc\177d"_s, u"abcd"_s},
        {"C1 controls, CSI and NEL among them", u"x\x0080\x0085\x009b\x009fy"_s, u"xy"_s},
        {"bidi embeddings, overrides and isolates",
         u"a\u202ab\u202bc\u202cd\u202de\u202ef\u2066g\u2067h\u2068i\u2069j"_s, u"abcdefghij"_s},
        {"neighbours of the bidi ranges stay", u"\u2029\u202f\u2065\u206a\u200e\u200d"_s,
         u"\u2029\u202f\u2065\u206a\u200e\u200d"_s},
        {"accents, scripts and emoji outside the BMP stay", u"café Ελληνικά 日本 👍🏽"_s,
         u"café Ελληνικά 日本 👍🏽"_s},
        {"nothing but controls is empty", u"\x1b\x7f\u202e"_s, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FocusPaster::pasteableText(c.in), c.out) << c.name;
}
