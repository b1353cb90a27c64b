// Text delivery against the real X server, accessibility bus and another program's window.

#include "support/PasteTarget.h"
#include "support/XKeyboard.h"

#include "engine/FocusPaster.h"
#include "linux/AtspiFocusInspector.h"
#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyPoster.h"
#include "support/DeliveryModePrinter.h"
#include "support/FakeClock.h"
#include "support/FakeFocusInspector.h"
#include "support/FakeKeyPoster.h"
#include "support/MemorySecret.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QObject>
#include <QProcess>
#include <QScopeGuard>

#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory aside untouched for a while to catch uses after free, where
// the ordinary allocator soon hands it out again: the libraries' freed reply buffers would hold
// the copied password long after the code let go of it. Filled as it is freed, such memory
// reads as the ordinary allocator leaves it once reused, so the count below is the live copies.
extern "C" const char *__asan_default_options()
{
    return "max_free_fill_size=1048576";
}
#endif

using namespace std::chrono_literals;
using namespace wendle;
using namespace Qt::StringLiterals;
using Reason = FocusPaster::ClipboardReason;
using Mode = FocusPaster::DeliveryMode;
using test::ClipboardFormats;

namespace {

using test::everyByte;

const ClipboardFormats richContents{
    {u"text/plain"_s, QByteArray("Grüße – plain twin")},
    {u"text/html"_s, QByteArray("<p>Grüße <b>rich</b></p>")},
    {u"application/x-wendle-binary"_s, everyByte()},
};

// With a large binary type too, as an image copied from a browser: 3 MB, which comes in pieces.
ClipboardFormats richContentsWithImage()
{
    ClipboardFormats formats = richContents;
    formats.append({u"image/png"_s, everyByte().repeated(12 * 1024)});
    return formats;
}

// Starves a process as a loaded machine does: stopped most of the time and let run in short
// slices, until this goes.
class Starved {
public:
    Starved(qint64 process, std::chrono::milliseconds stopped, std::chrono::milliseconds running)
        : process_(pid_t(process))
        , thread_([this, stopped, running](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            while (!stop.stop_requested()) {
                kill(process_, SIGSTOP);
                wake.wait_for(lock, stop, stopped, [] { return false; });
                kill(process_, SIGCONT);
                wake.wait_for(lock, stop, running, [] { return false; });
            }
        })
    {}
    ~Starved()
    {
        thread_.request_stop();
        thread_.join();
        kill(process_, SIGCONT);
    }
    Starved(const Starved &) = delete;
    Starved &operator=(const Starved &) = delete;

private:
    pid_t process_;
    std::jthread thread_;
};

// The formats of `formats` that `wanted` names, in the order `formats` gives them: what another
// program reads may add types derived from these (Qt offers plain text under several names).
ClipboardFormats onlyTypesOf(const ClipboardFormats &formats, const ClipboardFormats &wanted)
{
    ClipboardFormats kept;
    for (const auto &format : formats)
        for (const auto &want : wanted)
            if (want.first == format.first)
                kept.append(format);
    return kept;
}

ClipboardFormats plainText(const QString &text)
{
    return {{u"text/plain"_s, text.toUtf8()}};
}

struct RealDelivery : ::testing::Test {
    test::FakeClock clock;
    std::shared_ptr<X11Pasteboard> pasteboard = std::make_shared<X11Pasteboard>();
    std::shared_ptr<AtspiFocusInspector> inspector = std::make_shared<AtspiFocusInspector>();
    std::shared_ptr<XTestKeyPoster> keys = std::make_shared<XTestKeyPoster>();
    FocusPaster paster{pasteboard, inspector, keys};

    ClipboardFormats clipboardSeenByTarget(test::PasteTarget &target)
    {
        return onlyTypesOf(target.clipboard(), plainText({}));
    }

    // What the target reads of formats once it has heard that the clipboard changed hands: Qt
    // keeps the list of formats of the last owner it heard of, and a question that reaches the
    // target before the X server's notice reads the new owner's data by the old list.
    static ClipboardFormats formatsSeenByTarget(test::PasteTarget &target, const ClipboardFormats &formats)
    {
        ClipboardFormats seen;
        test::spinUntil([&] {
            seen = onlyTypesOf(target.clipboard(), formats);
            return seen == formats;
        });
        return seen;
    }
};

struct WithTarget : RealDelivery {
    test::PasteTarget target;
    void SetUp() override { ASSERT_TRUE(target.isReady()); }

    // Focuses the widget and waits until the accessibility bus shows it focused, as a delivery
    // reads it: a program just started can hold the keyboard before it is on the bus, and then
    // the delivery finds no focused element.
    bool focusOnTheBus(const QByteArray &widget)
    {
        return target.focus(widget) && test::spinUntil([&] {
                   const std::shared_ptr<FocusInspector::Element> element =
                       inspector->focusedElement().element;
                   return element && inspector->processId(*element) == target.processId();
               });
    }
};

} // namespace

TEST_F(WithTarget, PastesIntoTheFocusedFieldThenPutsEveryFormatBackByteForByte)
{
    const ClipboardFormats withImage = richContentsWithImage();
    ASSERT_TRUE(target.copy(withImage));
    ASSERT_TRUE(focusOnTheBus("field"));

    EXPECT_EQ(test::await(paster.deliver(u"Dictated – ünïcode"_s, true)), Mode::pasted());
    ASSERT_TRUE(target.waitForText("field", u"Dictated – ünïcode"_s));
    clock.advance(499ms);
    EXPECT_EQ(onlyTypesOf(target.clipboard(), plainText({})), plainText(u"Dictated – ünïcode"_s));
    clock.advance(1ms);
    EXPECT_EQ(formatsSeenByTarget(target, withImage), withImage);
}

// An owner slowed by a loaded machine answers late but answers: every format it offered comes
// back, the image too, though reading them all took longer than the limit on one answer.
TEST_F(WithTarget, AnOwnerSlowedByLoadGetsEveryFormatBack)
{
    const ClipboardFormats withImage = richContentsWithImage();
    ASSERT_TRUE(target.copy(withImage));
    ASSERT_TRUE(focusOnTheBus("field"));
    {
        const Starved starved(target.processId(), 120ms, 20ms);
        EXPECT_EQ(test::await(paster.deliver(u"under load"_s, true)), Mode::pasted());
    }
    ASSERT_TRUE(target.waitForText("field", u"under load"_s));
    clock.advance(500ms);
    EXPECT_EQ(formatsSeenByTarget(target, withImage), withImage);
}

struct FieldCase {
    const char *widget;
    Mode expected;
};

class EachWidget : public WithTarget, public ::testing::WithParamInterface<FieldCase> {};

// A read-only field has the text role too; the transcript must stay on the clipboard rather
// than be "pasted" into it and then taken back by the restore. A terminal takes Ctrl+V as a
// control character, so only its own shortcut brings the text in.
TEST_P(EachWidget, TextWidgetsTakeThePasteAndOthersLeaveItOnTheClipboard)
{
    const FieldCase &c = GetParam();
    ASSERT_TRUE(focusOnTheBus(c.widget));
    const QString before = target.focusedText();
    EXPECT_EQ(test::await(paster.deliver(u"spoken words"_s, true)), c.expected);
    if (c.expected.isPasted()) {
        EXPECT_TRUE(target.waitForText(c.widget, u"spoken words"_s));
    } else {
        test::spinFor(300ms);
        EXPECT_EQ(target.focusedText(), before);
    }
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"spoken words"_s));
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, EachWidget,
    ::testing::Values(FieldCase{"field", Mode::pasted()}, FieldCase{"combo", Mode::pasted()},
                      FieldCase{"password", Mode::pasted()}, FieldCase{"terminal", Mode::pasted()},
                      FieldCase{"button", Mode::clipboardOnly(Reason::focusNotTextCapable)},
                      FieldCase{"readonly", Mode::clipboardOnly(Reason::focusNotTextCapable)}),
    [](const auto &test) { return std::string(test.param.widget); });

TEST_F(WithTarget, SwitchedOffLeavesTheTextOnTheClipboardEvenWithAFieldFocused)
{
    ASSERT_TRUE(target.copy(richContents));
    ASSERT_TRUE(target.focus("field"));
    EXPECT_EQ(test::await(paster.deliver(u"kept aside"_s, false)), Mode::clipboardOnly(Reason::userDisabled));
    test::spinFor(300ms);
    clock.advance(1s);
    EXPECT_EQ(target.focusedText(), QString());
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"kept aside"_s));
}

TEST_F(WithTarget, EventsThatCannotBeCreatedLeaveTheTextOnTheClipboard)
{
    auto failing = std::make_shared<test::FakeKeyPoster>();
    failing->succeeds = false;
    FocusPaster withoutKeys(pasteboard, inspector, failing);
    ASSERT_TRUE(target.copy(richContents));
    ASSERT_TRUE(focusOnTheBus("field"));
    EXPECT_EQ(test::await(withoutKeys.deliver(u"not pasted"_s, true)),
              Mode::clipboardOnly(Reason::pasteFailed));
    clock.advance(1s);
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"not pasted"_s));
}

TEST_F(WithTarget, FocusIsFollowedFromTheInspectorsCreationOn)
{
    // Without events followed since launch, the first paste walks the window on the main thread.
    ASSERT_TRUE(target.focus("password"));
    AtspiFocusInspector fresh;
    ASSERT_TRUE(target.focus("combo"));
    EXPECT_TRUE(test::spinUntil([&] { return fresh.isFollowingAnElement(); }));
}

TEST_F(RealDelivery, NoWindowMeansNoFocusedElement)
{
    EXPECT_EQ(test::await(paster.deliver(u"nowhere"_s, true)), Mode::clipboardOnly(Reason::noFocusedElement));
}

// What another program reads of the clipboard of this process under one type (xclip).
QByteArray readClipboard(const QString &type)
{
    QProcess reader;
    reader.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, type});
    test::spinUntil([&] { return reader.state() == QProcess::NotRunning; }, 10s);
    return reader.readAllStandardOutput();
}

// A password manager marks the password it copies so that clipboard histories keep no copy of
// it: the mark comes back with the password. The password is served from one copy per type
// while the clipboard is ours, and none is left in memory once another program has taken it.
TEST_F(WithTarget, ACopiedPasswordComesBackMarkedAndLeavesNoCopyBehind)
{
    const test::MemorySecret password;
    password.withPlain([&](const QByteArray &plain) {
        ASSERT_TRUE(target.copy({{u"text/plain"_s, plain},
                                 {u"text/plain;charset=utf-8"_s, plain},
                                 {u"x-kde-passwordManagerHint"_s, QByteArrayLiteral("secret")}}));
    });
    ASSERT_TRUE(focusOnTheBus("field"));
    ASSERT_EQ(test::await(paster.deliver(u"dictated"_s, true)), Mode::pasted());
    ASSERT_TRUE(target.waitForText("field", u"dictated"_s));
    clock.advance(500ms);
    EXPECT_EQ(readClipboard(u"x-kde-passwordManagerHint"_s), "secret");
    EXPECT_EQ(password.copiesInMemory(), 2);

    ASSERT_TRUE(target.copy(plainText(u"copied later"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    test::drainEvents();
    EXPECT_EQ(password.copiesInMemory(), 0);
}

TEST_F(WithTarget, AnotherProgramsWriteWithinHalfASecondIsKept)
{
    ASSERT_TRUE(target.copy(richContents));
    ASSERT_TRUE(focusOnTheBus("field"));
    ASSERT_EQ(test::await(paster.deliver(u"dictated"_s, true)), Mode::pasted());
    ASSERT_TRUE(target.waitForText("field", u"dictated"_s));
    clock.advance(200ms);
    ASSERT_TRUE(target.copy(plainText(u"copied by the user"_s)));
    clock.advance(300ms);
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"copied by the user"_s));
}

TEST_F(WithTarget, TwoDeliveriesCloseTogetherEndWithTheFirstTranscript)
{
    ASSERT_TRUE(target.copy(richContents));
    ASSERT_TRUE(focusOnTheBus("field"));
    ASSERT_EQ(test::await(paster.deliver(u"first "_s, true)), Mode::pasted());
    ASSERT_TRUE(target.waitForText("field", u"first "_s));
    clock.advance(200ms);
    ASSERT_EQ(test::await(paster.deliver(u"second"_s, true)), Mode::pasted());
    ASSERT_TRUE(target.waitForText("field", u"first second"_s));
    clock.advance(300ms);
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"second"_s));
    clock.advance(200ms);
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"first "_s));
}

// A target slowed down past the half second (a loaded machine; here a stopped process) reads
// the clipboard late: it still gets the transcript, and the earlier contents come back after it
// has read it.
TEST_F(WithTarget, ATargetThatReadsLateStillGetsTheTranscript)
{
    const PasteboardSnapshot earlier{{u"text/plain"_s, QByteArray("earlier contents")}};
    test::await(pasteboard->restore(earlier));
    ASSERT_TRUE(focusOnTheBus("field"));
    // The focus as the inspector found it, without asking the stopped program again.
    auto focus = std::make_shared<test::FakeFocusInspector>();
    focus->focus->process = target.processId();
    FocusPaster lateReaderPaster{pasteboard, focus, keys};

    const pid_t pid = pid_t(target.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    ASSERT_EQ(test::await(lateReaderPaster.deliver(u"Read late"_s, true)), Mode::pasted());
    clock.advance(1s);
    test::drainEvents();
    EXPECT_EQ(pasteboard->textReads(), 0);

    resume.dismiss();
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(target.waitForText("field", u"Read late"_s)) << qPrintable(target.focusedText());
    clock.advance(FocusPaster::unreadCheckStep);
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"earlier contents"_s));
}

TEST_F(WithTarget, AnEmptyClipboardKeepsTheTranscript)
{
    ASSERT_TRUE(target.clearClipboard());
    ASSERT_TRUE(focusOnTheBus("field"));
    ASSERT_EQ(test::await(paster.deliver(u"only this"_s, true)), Mode::pasted());
    ASSERT_TRUE(target.waitForText("field", u"only this"_s));
    clock.advance(1s);
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"only this"_s));
}

TEST_F(WithTarget, AHungClipboardOwnerDelaysDeliveryOnlyUpToTheLimit)
{
    test::PasteTarget owner;
    ASSERT_TRUE(owner.isReady());
    // The window manager gives the keyboard to a new window once it maps it, which can come
    // after the target took the focus: the user copies in the owner, then goes back to the
    // target, each step done before the next.
    ASSERT_TRUE(owner.focus("field"));
    ASSERT_TRUE(owner.copy(richContents));
    ASSERT_TRUE(focusOnTheBus("field"));
    ASSERT_TRUE(owner.hang(4s));

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(test::await(paster.deliver(u"still delivered"_s, true)), Mode::pasted());
    const auto took = std::chrono::milliseconds(elapsed.elapsed());
    // Reading through QClipboard waits 5 s for each format of a hung owner.
    EXPECT_LT(took, X11Pasteboard::defaultSnapshotTimeLimit + 700ms) << took.count() << " ms";
    EXPECT_TRUE(target.waitForText("field", u"still delivered"_s));
    // Nothing could be read, so nothing is put back over the transcript.
    clock.advance(1s);
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"still delivered"_s));
}

TEST_F(WithTarget, ModifiersStillHeldDoNotTurnThePasteIntoAnotherShortcut)
{
    test::XKeyboard keyboard;
    ASSERT_TRUE(focusOnTheBus("field"));
    keyboard.setKeyDown("Shift_L", true);
    keyboard.setKeyDown("Alt_L", true);
    ASSERT_EQ(test::await(paster.deliver(u"with shift held"_s, true)), Mode::pasted());
    EXPECT_TRUE(target.waitForText("field", u"with shift held"_s));
}

TEST_F(WithTarget, ALayoutWithoutVStillPastes)
{
    test::XKeyboard keyboard;
    keyboard.removeKeysym("v");
    ASSERT_TRUE(focusOnTheBus("field"));
    ASSERT_EQ(test::await(paster.deliver(u"no latin keys"_s, true)), Mode::pasted());
    EXPECT_TRUE(target.waitForText("field", u"no latin keys"_s));
}

// The real focus, said to be shown by another process: on Xvfb every program is an X client, so
// a native Wayland program is played by a process that has no X connection.
class FocusShownBy final : public FocusInspector {
public:
    FocusShownBy(std::shared_ptr<FocusInspector> inner, std::optional<qint64> process)
        : inner_(std::move(inner))
        , process_(process)
    {}
    Answer isTrusted() override { return inner_->isTrusted(); }
    Focus focusedElement() override { return inner_->focusedElement(); }
    Answer hasTextRole(const Element &element) override { return inner_->hasTextRole(element); }
    bool isTerminal(const Element &element) override { return inner_->isTerminal(element); }
    Answer isValueSettable(const Element &element) override { return inner_->isValueSettable(element); }
    qint64 processId(const Element &element) override
    {
        return process_.value_or(inner_->processId(element));
    }

private:
    std::shared_ptr<FocusInspector> inner_;
    std::optional<qint64> process_;
};

enum class Shown {
    byTheTarget,
    byAProgramWithoutX,
    byAnUnknownProcess
};

struct ReachCase {
    const char *name;
    XTestKeyPoster::Reach reach;
    Shown shown;
    Mode expected;
};

void PrintTo(const ReachCase &c, std::ostream *out)
{
    *out << c.name;
}

class KeyReach : public WithTarget, public ::testing::WithParamInterface<ReachCase> {};

// On a Wayland session XTest's keys reach X clients only: a paste posted while a native program
// has the focus goes nowhere, so it is not posted, the transcript stays on the clipboard and
// the restore does not take it back. On an X11 session every program gets the keys.
TEST_P(KeyReach, PasteIsPostedOnlyWhereTheKeysArrive)
{
    const ReachCase &c = GetParam();
    QProcess withoutX;
    withoutX.start(u"sleep"_s, {u"30"_s});
    ASSERT_TRUE(withoutX.waitForStarted());
    std::optional<qint64> process;
    if (c.shown == Shown::byAProgramWithoutX)
        process = withoutX.processId();
    else if (c.shown == Shown::byAnUnknownProcess)
        process = 0;
    FocusPaster reaching(pasteboard, std::make_shared<FocusShownBy>(inspector, process),
                         std::make_shared<XTestKeyPoster>(c.reach));
    ASSERT_TRUE(target.copy(richContents));
    ASSERT_TRUE(focusOnTheBus("field"));

    EXPECT_EQ(test::await(reaching.deliver(u"reached"_s, true)), c.expected);
    if (c.expected.isPasted()) {
        EXPECT_TRUE(target.waitForText("field", u"reached"_s));
    } else {
        test::spinFor(300ms);
        EXPECT_EQ(target.focusedText(), QString());
        clock.advance(1s);
        EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"reached"_s));
    }
    withoutX.kill();
    withoutX.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, KeyReach,
    ::testing::Values(ReachCase{"WaylandXClient", XTestKeyPoster::Reach::xClientsOnly, Shown::byTheTarget,
                                Mode::pasted()},
                      ReachCase{"WaylandNativeProgram", XTestKeyPoster::Reach::xClientsOnly,
                                Shown::byAProgramWithoutX, Mode::clipboardOnly(Reason::pasteFailed)},
                      ReachCase{"WaylandUnknownProgram", XTestKeyPoster::Reach::xClientsOnly,
                                Shown::byAnUnknownProcess, Mode::clipboardOnly(Reason::pasteFailed)},
                      ReachCase{"X11AnyProgram", XTestKeyPoster::Reach::everyProgram,
                                Shown::byAProgramWithoutX, Mode::pasted()}),
    [](const auto &test) { return std::string(test.param.name); });

// The accessibility bus launcher of a D-Bus session of our own, saying whether accessibility is on.
class AccessibilityLauncher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled)
public:
    explicit AccessibilityLauncher(bool enabled)
        : enabled_(enabled)
    {}
    bool isEnabled() const { return enabled_; }

private:
    bool enabled_;
};

TEST_F(WithTarget, WithoutAccessibilityTheTextStaysOnTheClipboard)
{
    test::PrivateBus bus;
    QDBusConnection connection = bus.connect(u"wendle-test-private"_s);
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(target.focus("field"));
    auto deliverWithBus = [&] {
        FocusPaster untrusted(pasteboard, std::make_shared<AtspiFocusInspector>(connection), keys);
        return test::await(untrusted.deliver(u"not allowed"_s, true));
    };
    // No launcher answers on that bus.
    EXPECT_EQ(deliverWithBus(), Mode::clipboardOnly(Reason::accessibilityDenied));
    // A launcher that answers with accessibility off.
    AccessibilityLauncher launcher(false);
    ASSERT_TRUE(
        connection.registerObject(u"/org/a11y/bus"_s, &launcher, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(connection.registerService(u"org.a11y.Bus"_s));
    EXPECT_EQ(deliverWithBus(), Mode::clipboardOnly(Reason::accessibilityDenied));
    EXPECT_EQ(inspector->isTrusted(), FocusInspector::Answer::yes);
    test::spinFor(300ms);
    EXPECT_EQ(target.focusedText(), QString());
    EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"not allowed"_s));
}

// A launcher that does not answer (hung, or starved on a loaded machine) says nothing of the
// grant: the text stays on the clipboard as a time-out, not as a denial.
TEST_F(WithTarget, ALauncherThatDoesNotAnswerInTimeIsATimeOutNotADenial)
{
    test::PrivateBus bus;
    QDBusConnection connection = bus.connect(u"wendle-test-private"_s);
    ASSERT_TRUE(connection.isConnected());
    // On a connection of its own, served by this thread, which the delivery blocks: it answers
    // only once the delivery is over, as a stopped process would.
    {
        QDBusConnection launcherConnection = bus.connect(u"wendle-test-launcher"_s);
        AccessibilityLauncher launcher(true);
        ASSERT_TRUE(launcherConnection.registerObject(u"/org/a11y/bus"_s, &launcher,
                                                      QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(launcherConnection.registerService(u"org.a11y.Bus"_s));
        ASSERT_TRUE(target.focus("field"));
        FocusPaster unanswered(pasteboard, std::make_shared<AtspiFocusInspector>(connection), keys);
        EXPECT_EQ(test::await(unanswered.deliver(u"not blind"_s, true)),
                  Mode::clipboardOnly(Reason::accessibilityTimedOut));
        EXPECT_EQ(clipboardSeenByTarget(target), plainText(u"not blind"_s));
        EXPECT_EQ(target.focusedText(), QString());
    }
}

// A focused program that stops answering, as a hung one or one starved on a loaded machine,
// whether its focus was followed from an event or is found by a walk of the windows: the
// delivery does not paste blind, and says the question ran out of time.
TEST_F(WithTarget, AFocusedProgramThatDoesNotAnswerInTimeIsATimeOutNotAMissingFocus)
{
    for (const bool followed : {true, false}) {
        SCOPED_TRACE(followed ? "focus followed from its event" : "focus found by a walk");
        ASSERT_TRUE(focusOnTheBus("field"));
        // A new inspector has seen no focus event yet.
        auto inspecting = followed ? inspector : std::make_shared<AtspiFocusInspector>();
        ASSERT_EQ(inspecting->isFollowingAnElement(), followed);
        FocusPaster unanswered(pasteboard, inspecting, keys);
        ASSERT_TRUE(target.hang(3s));

        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(test::await(unanswered.deliver(u"not blind"_s, true)),
                  Mode::clipboardOnly(Reason::accessibilityTimedOut));
        // libatspi gives a program it has just met up to 1.2 s.
        EXPECT_LT(elapsed.elapsed(), 2000);
        EXPECT_EQ(target.focusedText(), QString());
        // A program that was hung asks for the clipboard with a stale time at first, which the
        // owner refuses.
        EXPECT_TRUE(
            test::spinUntil([&] { return clipboardSeenByTarget(target) == plainText(u"not blind"_s); }));
    }
}

#include "FocusPasterX11Test.moc"
