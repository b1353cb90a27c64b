#pragma once

// The fixture of the dictations on a Wayland session (tools/wayland-session.sh: mutter, sway or
// kwin, with XWayland): the program as a user of a Wayland desktop meets it, with the fed fn key,
// synthetic speech through the sound server, the speech service on 127.0.0.1, and another
// program whose window runs natively on the compositor or through XWayland.

#include "EndToEndSupport.h"
#include "core/KeyEventSource.h"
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
#include "support/ClipboardReaders.h"
#include "support/FedKeyboard.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "windows/AppDelegate.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Xlib's macros (None, Bool...) clash with Qt's names: its headers come last.
#include "support/XServer.h"

namespace wendle::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

inline const QString kSpoken = u"Hello from a Wayland session."_s;
// What the speech service answers: text outside ASCII arrives whole or not at all.
inline const QString kText = u"Grüße, naïve café – 42 €"_s;
inline const QString kEarlier = u"copied by the user before"_s;
using Mode = FocusPaster::DeliveryMode;
using Reason = FocusPaster::ClipboardReason;

// Whether a program would paste the text whole, as its toolkit reads the clipboard, once the
// compositor has passed it on (mutter copies an X selection to the Wayland clipboard a moment
// after it changes).
inline bool readsFromClipboard(PasteTarget &program, const QString &text)
{
    return spinUntil([&] { return program.clipboardText() == text; });
}

inline std::string described(const ClipboardFormats &formats)
{
    std::string text;
    for (const auto &[type, data] : formats)
        text += type.toStdString() + "=\"" + data.toStdString() + "\" ";
    return text;
}

inline QByteArray answer()
{
    return QJsonDocument(QJsonObject{{u"text"_s, kText}}).toJson();
}

// GNOME's compositor, alone (mutter) or in GNOME Shell (gnome).
inline bool onMutter()
{
    const QByteArray compositor = qgetenv("WENDLE_WAYLAND_COMPOSITOR");
    return compositor == "mutter" || compositor == "gnome";
}
inline bool onGnomeShell()
{
    return qgetenv("WENDLE_WAYLAND_COMPOSITOR") == "gnome";
}

// The remote-desktop sessions mutter runs, as objects on the bus; -1 without mutter.
inline int remoteDesktopSessions()
{
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        u"org.gnome.Mutter.RemoteDesktop"_s, u"/org/gnome/Mutter/RemoteDesktop/Session"_s,
        u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(introspect, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return -1;
    return int(reply.arguments().value(0).toString().count(u"<node name="_s));
}

// Asks the tests' extension of GNOME Shell (tools/gnome-shell-extension): what a user or the
// desktop does to the Shell, and what it shows.
inline QVariant askShell(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.wendle.TestShell"_s, u"/org/wendle/TestShell"_s,
                                                       u"org.wendle.TestShell"_s, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments().value(0);
}

// The remote-access handles GNOME Shell shows its "screen is being shared" indicator for.
inline int remoteAccessHandles()
{
    return askShell(u"RemoteAccessHandles"_s).toInt();
}

class WaylandDictation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!alsoOnX11) {
            ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
                << "run inside tools/wayland-session.sh";
        }
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb")
            << "the program runs through XWayland";
        ASSERT_TRUE(x.isOpen());
        ASSERT_TRUE(dir.isValid());
        keyboard.plug();
        server.route("POST", "/v1/audio/transcriptions",
                     [](const RecordedRequest &) { return ScriptedReply::json(200, answer()); });
        wendle::test::await(KeychainService().save(KeychainAccount::openAIAPIKey(), u"sk-wayland"_s));
        // A bare mutter's test session keeps one for its keyboard.
        sessionsBefore = remoteDesktopSessions();
        RecordingsFolder::removeLeftovers(RecordingsFolder::defaultPath());
        defaults->set(Settings::onboardingCompleted.key(), true);
        defaults->set(Settings::transcriptionMode.key(), u"onlineOnly"_s);
    }

    // Starts the other program on the platform given and focuses its widget, then the program
    // under test.
    void start(const QByteArray &platform, const QByteArray &widget)
    {
        ASSERT_NO_FATAL_FAILURE(focus(std::make_unique<PasteTarget>(platform), widget));
        ASSERT_NO_FATAL_FAILURE(launch());
    }

    // Starts the program under test, as a user who finished the setup: no window of ours comes
    // up.
    void launch()
    {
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

    // A native GTK 3 program with one text field ("field").
    static std::unique_ptr<PasteTarget> nativeGtkProgram()
    {
        return std::make_unique<PasteTarget>(
            u"/usr/bin/python3"_s, QStringList{QStringLiteral(WENDLE_GTK_PASTE_TARGET)},
            QList<std::pair<QString, QString>>{{u"GDK_BACKEND"_s, u"wayland"_s}});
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
    // user's earlier copy comes back. Each paste into a native program on GNOME comes from a
    // remote-desktop session of its own, whose first key makes mutter add a keyboard: the
    // focused native window reports a moment without the focus then, and keeps it all the same.
    void expectPastedAndRestored(const QByteArray &field = "field")
    {
        EXPECT_TRUE(target->waitForText(field, kText, 10s)) << qPrintable(target->focusedText());
        EXPECT_EQ(DictationManager::shared().lastDeliveryMode(), Mode::pasted());
        EXPECT_TRUE(pillShows(PillDisplayState::delivered()));
        if (onMutter()) {
            EXPECT_EQ(QApplication::activeWindow(), nullptr);
        } else {
            expectFocusKept();
        }
        EXPECT_TRUE(spinUntil([] { return nativeClipboard() == kEarlier; }, 5s))
            << qPrintable(nativeClipboard());
    }

    // No remote-desktop session of ours runs, so GNOME Shell shows no "screen is being shared"
    // indicator: while the program waits, and once a paste is done (the earlier copy back), a
    // moment later.
    void expectNoSessionOfOurs()
    {
        if (!onMutter())
            return;
        EXPECT_TRUE(spinUntil([&] { return remoteDesktopSessions() == sessionsBefore; }, 5s))
            << remoteDesktopSessions() << " remote-desktop sessions, " << sessionsBefore
            << " before the program";
        if (onGnomeShell()) {
            EXPECT_EQ(remoteAccessHandles(), 0);
        }
    }

    // Holds fn while synthetic speech plays; while recording, the pill is on screen as an
    // override-redirect X window at the top centre. Then releases it and waits for the end.
    // beforeTheAnswer runs while the speech service holds this dictation's answer.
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
        if (atRelease)
            atRelease();
        keyboard.fn(0);
        if (beforeTheAnswer) {
            ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }, 30s));
            beforeTheAnswer();
            server.releaseHeld();
            // For this dictation only.
            server.route("POST", "/v1/audio/transcriptions",
                         [](const RecordedRequest &) { return ScriptedReply::json(200, answer()); });
        }
        ASSERT_TRUE(spinUntil([&] { return manager.state() == DictationState::idle; }, 30s));
        ASSERT_FALSE(manager.error()) << manager.error()->errorDescription().toStdString();
        ASSERT_EQ(manager.lastTranscription(), kText);
        expectNoCompositorWarningAbout(pillId);
    }

    // mutter reads the transient-for window of every X window, its override-redirect ones too,
    // and warns about one it does not know (such as a client's unmapped leader window).
    static void expectNoCompositorWarningAbout(Window window)
    {
        if (!onMutter())
            return;
        QFile log(qEnvironmentVariable("WENDLE_WAYLAND_COMPOSITOR_LOG"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no compositor log";
        const QString id = u"0x%1"_s.arg(window, 0, 16);
        for (const QString &line : QString::fromUtf8(log.readAll()).split(u'\n')) {
            if (line.contains(u"WM_TRANSIENT_FOR"_s) && line.contains(id))
                ADD_FAILURE() << qPrintable(line);
        }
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
            << "the focused native program cannot paste the text; it reads \""
            << target->clipboardText().toStdString() << "\" from " << described(target->clipboard());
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
    // Whether the case runs on an X11 session too, for figures to set beside a Wayland one's.
    bool alsoOnX11 = false;
    // Called by dictate() just before the release, to start a clock.
    std::function<void()> atRelease;
    // mutter's remote-desktop sessions before the program started.
    int sessionsBefore = -1;
};

} // namespace wendle::test
