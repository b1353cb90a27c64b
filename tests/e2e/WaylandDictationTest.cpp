// Dictations on a Wayland session (tools/wayland-session.sh: mutter, sway or kwin, with
// XWayland), as a user of a Wayland desktop meets them: the fed fn key, synthetic speech through
// the sound server, the speech service on 127.0.0.1, and another program whose window runs
// natively on the compositor or through XWayland. Whatever the focused program is, the
// transcript ends where it can reach it, the delivery says what really happened, and the pill
// shows at the top centre without ever taking the focus.

#include "EndToEndSupport.h"
#include "core/KeyEventSource.h"
#include "core/Logging.h"
#include "core/Pasteboard.h"
#include "core/RecordingsFolder.h"
#include "engine/DictationManager.h"
#include "engine/HotkeyMonitor.h"
#include "engine/KeychainService.h"
#include "engine/Settings.h"
#include "onboarding/OnboardingWindowController.h"
#include "status/PillContent.h"
#include "status/PillController.h"
#include "status/PillWindow.h"
#include "support/FedKeyboard.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/PasteTarget.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "windows/AppDelegate.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Xlib's macros (None, Bool...) clash with Qt's names: its headers come last.
#include "support/XServer.h"

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kSpoken = u"Hello from a Wayland session."_s;
// What the speech service answers: text outside ASCII arrives whole or not at all.
const QString kText = u"Grüße, naïve café – 42 €"_s;
const QString kEarlier = u"copied by the user before"_s;
using Mode = FocusPaster::DeliveryMode;
using Reason = FocusPaster::ClipboardReason;

// What a program reads from the clipboard with a command-line tool, while our event loop runs
// (the program under test may own the selection it reads).
QString clipboardOf(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, 10s)) {
        process.kill();
        process.waitForFinished();
        return u"<%1 hung>"_s.arg(tool);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// As a native Wayland program reads it (wl-clipboard) and as an X client reads it (xclip).
QString nativeClipboard()
{
    return clipboardOf(u"wl-paste"_s, {u"--no-newline"_s});
}
QString xClipboard()
{
    return clipboardOf(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
}

// Whether a program reads the text from the clipboard as UTF-8, once the compositor has passed
// it on (mutter copies an X selection to the Wayland clipboard a moment after it changes). Qt's
// X clipboard gives plain "text/plain" in the locale's 8-bit encoding, so text outside ASCII is
// found under the type that names its charset.
bool readsFromClipboard(PasteTarget &program, const QString &text)
{
    return spinUntil([&] {
        const ClipboardFormats formats = program.clipboard();
        return formats.contains(std::pair{u"text/plain"_s, text.toUtf8()})
            || formats.contains(std::pair{u"text/plain;charset=utf-8"_s, text.toUtf8()});
    });
}

std::string described(const ClipboardFormats &formats)
{
    std::string text;
    for (const auto &[type, data] : formats)
        text += type.toStdString() + "=\"" + data.toStdString() + "\" ";
    return text;
}

QByteArray answer()
{
    return QJsonDocument(QJsonObject{{u"text"_s, kText}}).toJson();
}

class WaylandDictation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) << "run inside tools/wayland-session.sh";
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb")
            << "the program runs through XWayland";
        ASSERT_TRUE(x.isOpen());
        ASSERT_TRUE(dir.isValid());
        keyboard.plug();
        server.route("POST", "/v1/audio/transcriptions",
                     [](const RecordedRequest &) { return ScriptedReply::json(200, answer()); });
        KeychainService().save(KeychainAccount::openAIAPIKey(), u"sk-wayland"_s);
        RecordingsFolder::removeLeftovers(RecordingsFolder::defaultPath());
        defaults->set(Settings::onboardingCompleted.key(), true);
        defaults->set(Settings::transcriptionMode.key(), u"onlineOnly"_s);
    }

    // Starts the other program on the platform given and focuses its widget, then the program
    // under test, as a user who finished the setup: no window of ours comes up.
    void start(const QByteArray &platform, const QByteArray &widget)
    {
        ASSERT_NO_FATAL_FAILURE(focus(std::make_unique<PasteTarget>(platform), widget));
        if (onKWin() && allowFakeInput) {
            ASSERT_NO_FATAL_FAILURE(writeAllowingEntry());
        }
        delegate = std::make_unique<AppDelegate>(makeLinuxKeyEventSource());
        delegate->applicationDidFinishLaunching();
        ASSERT_EQ(delegate->onboardingController().window(), nullptr);
        ASSERT_EQ(delegate->hotkeyMonitor().permission(), HotkeyPermission::granted);
    }

    static bool onKWin() { return qgetenv("WENDLE_WAYLAND_COMPOSITOR") == "kwin"; }

    // The desktop entry that lets KWin lend us its fake-input keyboard, in the folder the
    // session's KWin reads, as the installed one or a user's own in ~/.local/share/applications.
    // KWin reads it when we connect, at the first dictation's set-up.
    static void writeAllowingEntry()
    {
        QSaveFile entry(qEnvironmentVariable("WENDLE_WAYLAND_APPLICATIONS") + u"/wendle.desktop"_s);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write((u"[Desktop Entry]\nType=Application\nName=Wendle\nExec="_s
                     + QCoreApplication::applicationFilePath()
                     + u"\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"_s)
                        .toUtf8());
        ASSERT_TRUE(entry.commit());
    }

    // Makes program the other program, with its widget focused.
    void focus(std::unique_ptr<PasteTarget> program, const QByteArray &widget)
    {
        target = std::move(program);
        ASSERT_TRUE(target->isReady());
        ASSERT_TRUE(target->focus(widget)) << "the compositor never focused the other program";
    }

    // Puts text on the clipboard as the user's earlier copy, and waits until native programs
    // can paste it.
    void copyEarlier()
    {
        Pasteboard::general().writeText(kEarlier);
        ASSERT_TRUE(spinUntil([] { return nativeClipboard() == kEarlier; }, 5s))
            << qPrintable(nativeClipboard());
    }

    // The transcript reached the focused field whole, the delivery and the pill say so, and the
    // user's earlier copy comes back. At the first paste of our remote-desktop session, mutter
    // makes the focused native window report a moment without the focus (measured on the first
    // paste only); the window keeps the focus all the same.
    void expectPastedAndRestored(const QByteArray &field = "field", bool firstKeysOfTheSession = false)
    {
        EXPECT_TRUE(target->waitForText(field, kText, 10s)) << qPrintable(target->focusedText());
        EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::pasted());
        EXPECT_TRUE(pillShows(PillDisplayState::delivered()));
        if (firstKeysOfTheSession && qgetenv("WENDLE_WAYLAND_COMPOSITOR") == "mutter")
            EXPECT_EQ(QApplication::activeWindow(), nullptr);
        else
            expectFocusKept();
        EXPECT_TRUE(spinUntil([] { return nativeClipboard() == kEarlier; }, 5s))
            << qPrintable(nativeClipboard());
    }

    // Holds fn while synthetic speech plays; while recording, the pill is on screen as an
    // override-redirect X window at the top centre. Then releases it and waits for the end.
    // beforeTheAnswer runs while the speech service holds its answer.
    void dictate(const std::function<void()> &beforeTheAnswer = {})
    {
        if (beforeTheAnswer)
            server.route("POST", "/v1/audio/transcriptions", ScriptedReply::held(200, answer()));
        DictationManager &manager = DictationManager::shared();
        keyboard.fn(1);
        ASSERT_TRUE(spinUntil([&] { return manager.state() == DictationState::recording; }));

        QWidget *pill = delegate->pillController()->window().panel();
        const Window pillId = XServer::id(*pill);
        ASSERT_TRUE(spinUntil([&] { return pill->isVisible() && x.isViewable(pillId); }))
            << "the pill never came on screen";
        EXPECT_TRUE(x.isOverrideRedirect(pillId)) << "the compositor manages the pill as a window";
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QRect frame;
        EXPECT_TRUE(spinUntil([&] {
            frame = x.geometry(pillId);
            return frame.top() == area.top() + PillWindow::topGap
                && std::abs(frame.center().x() - area.center().x()) <= 1;
        })) << "the pill is at "
            << frame.x() << ", " << frame.y() << " on a screen " << area.width() << " wide";

        ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(kSpoken));
        keyboard.fn(0);
        if (beforeTheAnswer) {
            ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }, 30s));
            beforeTheAnswer();
            server.releaseHeld();
        }
        ASSERT_TRUE(spinUntil([&] { return manager.state() == DictationState::idle; }, 30s));
        ASSERT_FALSE(manager.error()) << manager.error()->errorDescription().toStdString();
        ASSERT_EQ(manager.lastTranscription(), kText);
    }

    // What the pill tells the user about the delivery.
    bool pillShows(const PillDisplayState &state)
    {
        const PillWindow &pill = delegate->pillController()->window();
        return spinUntil([&] { return pill.content() && pill.content()->state() == state; });
    }

    // The text left on the clipboard reaches the focused native program, wl-clipboard, and an X
    // program the user turns to next (sway shows X clients the Wayland clipboard only while
    // one of them has the focus). Reading it moves the focus: call it last.
    void expectLeftOnTheClipboard()
    {
        EXPECT_TRUE(readsFromClipboard(*target, kText))
            << "the focused native program cannot paste the text; it reads: "
            << described(target->clipboard());
        expectLeftForOthers();
    }

    // The text left on the clipboard reaches wl-clipboard and an X program the user turns to.
    void expectLeftForOthers()
    {
        EXPECT_EQ(nativeClipboard().toStdString(), kText.toStdString());
        PasteTarget xProgram("xcb");
        ASSERT_TRUE(xProgram.isReady());
        ASSERT_TRUE(xProgram.focus("field"));
        EXPECT_TRUE(readsFromClipboard(xProgram, kText)) << "an X program cannot paste the text";
    }

    // The focus stayed with the other program all along: neither the pill nor any window of
    // ours took it.
    void expectFocusKept()
    {
        EXPECT_EQ(QApplication::activeWindow(), nullptr);
        EXPECT_FALSE(target->lostFocus()) << "the other program lost the keyboard focus";
    }

    UserDefaults *defaults = &installProgramServices();
    XServer x;
    QTemporaryDir dir;
    FedKeyboard keyboard{dir.filePath(u"event0"_s)};
    LocalHttpServer server;
    ScopedEnvironment devices{"WENDLE_INPUT_DEVICES", QFile::encodeName(keyboard.path())};
    ScopedEnvironment baseURL{"WENDLE_OPENAI_BASE_URL", server.baseUrl().toString().toUtf8()};
    std::unique_ptr<PasteTarget> target;
    std::unique_ptr<AppDelegate> delegate;
    // On KWin: whether start() writes the entry that allows our keys.
    bool allowFakeInput = true;
};

// XTest reaches the X client: the text is pasted, and what the user had copied comes back for
// native and X programs alike.
TEST_F(WaylandDictation, IntoAnXWaylandFieldIsPastedAndTheClipboardRestored)
{
    ASSERT_NO_FATAL_FAILURE(start("xcb", "field"));
    ASSERT_TRUE(target->copy({{u"text/plain"_s, kEarlier.toUtf8()}}));
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(target->waitForText("field", kText, 10s)) << qPrintable(target->focusedText());
    EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::pasted());
    EXPECT_TRUE(pillShows(PillDisplayState::delivered()));
    expectFocusKept();
    EXPECT_TRUE(spinUntil([] { return xClipboard() == kEarlier; }, 15s)) << qPrintable(xClipboard());
    EXPECT_EQ(nativeClipboard().toStdString(), kEarlier.toStdString());
}

// The compositor's stand-in reaches native programs: a Qt field, a GTK field, and a terminal
// (Ctrl+Shift+V), one after the other in one session; each gets the text whole and the user's
// earlier copy back.
TEST_F(WaylandDictation, IntoNativeQtGtkAndTerminalFieldsIsPastedAndTheClipboardRestored)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ASSERT_NO_FATAL_FAILURE(copyEarlier());
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored("field", true);

    ASSERT_NO_FATAL_FAILURE(focus(std::make_unique<PasteTarget>(QByteArray("wayland")), "terminal"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored("terminal");

    ASSERT_NO_FATAL_FAILURE(focus(
        std::make_unique<PasteTarget>(u"/usr/bin/python3"_s,
                                      QStringList{QStringLiteral(WENDLE_GTK_PASTE_TARGET)},
                                      QList<std::pair<QString, QString>>{{u"GDK_BACKEND"_s, u"wayland"_s}}),
        "field"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    expectPastedAndRestored();
}

// The other program goes away after the release, before the answer comes: nothing to paste
// into, and the text is left on the clipboard.
TEST_F(WaylandDictation, WhenTheTargetClosesBeforeThePasteTheTextIsLeftOnTheClipboard)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    ASSERT_NO_FATAL_FAILURE(dictate([&] { target.reset(); }));
    const std::optional<Mode> mode = DictationManager::shared().lastDeliveryMode();
    ASSERT_TRUE(mode && mode->clipboardReason()) << "reported as pasted";
    EXPECT_TRUE(pillShows(PillDisplayState::copied()));
    expectLeftForOthers();
}

// With the stand-ins switched off, as on a compositor that offers none, a native field cannot
// be reached: nothing is posted, the delivery says so, and the text stays on the clipboard. On
// KDE the stand-in a user meets missing is KWin's refusal of a program no desktop entry allows:
// the log says once which entry would.
TEST_F(WaylandDictation, WithoutAStandInANativeFieldIsLeftOnTheClipboardAsPasteFailed)
{
    // Without its remote desktop, GNOME's native programs read the X clipboard as mutter passes
    // it on: "text/plain" in Latin-1 and the UTF-8 type under a garbled name (measured with
    // mutter 43.8), so text outside ASCII does not reach them whole.
    if (qgetenv("WENDLE_WAYLAND_COMPOSITOR") == "mutter")
        GTEST_SKIP() << "mutter's copy of the X clipboard garbles text outside ASCII";
    LogCapture log(lcPlatform());
    std::optional<ScopedEnvironment> off;
    if (onKWin())
        allowFakeInput = false;
    else
        off.emplace("WENDLE_NATIVE_WAYLAND_PASTE", "off");
    ASSERT_NO_FATAL_FAILURE(start("wayland", "field"));
    for (int dictation = 0; dictation < (onKWin() ? 2 : 1); ++dictation) {
        ASSERT_NO_FATAL_FAILURE(dictate());
        EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::clipboardOnly(Reason::pasteFailed));
        EXPECT_TRUE(pillShows(PillDisplayState::copied())) << "the pill says the text was delivered";
        EXPECT_EQ(target->focusedText().toStdString(), "") << "no paste reached the field";
    }
    if (onKWin()) {
        const QStringList said =
            log.startingWith(u"key poster: native Wayland programs get the text on the clipboard only"_s);
        ASSERT_EQ(said.size(), 1) << qPrintable(log.lines().join(u'\n'));
        EXPECT_TRUE(
            said[0].contains(u"Exec="_s + QCoreApplication::applicationFilePath())
            && said[0].contains(u"X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"_s)
            && said[0].contains(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)))
            << qPrintable(said[0]);
    }
    expectFocusKept();
    expectLeftOnTheClipboard();
}

// No text field has the focus: the text is left on the clipboard for the native program.
TEST_F(WaylandDictation, WithANativeButtonFocusedIsLeftOnTheClipboard)
{
    ASSERT_NO_FATAL_FAILURE(start("wayland", "button"));
    ASSERT_NO_FATAL_FAILURE(dictate());
    const std::optional<Mode> mode = DictationManager::shared().lastDeliveryMode();
    ASSERT_TRUE(mode && mode->clipboardReason()) << "reported as pasted";
    EXPECT_EQ(*mode->clipboardReason(), Reason::focusNotTextCapable);
    EXPECT_TRUE(pillShows(PillDisplayState::copied()));
    expectFocusKept();
    expectLeftOnTheClipboard();
}

} // namespace
