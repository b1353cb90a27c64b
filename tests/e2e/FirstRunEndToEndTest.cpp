// A new user's first run, on the test session as a user meets it (window manager, tray host,
// sound server, keyring, a speech service on 127.0.0.1, another program on the display): the
// setup opens at launch, the key typed there is checked by the service, finishing opens the
// home window, and a hold of the fed fn key records, shows the pill, changes the tray icon,
// pastes into the other program and appears in the home window's card. A second copy of the
// program started meanwhile ends at once and disturbs nothing.

#include "EndToEndSupport.h"
#include "core/KeyEventSource.h"
#include "core/UserDefaults.h"
#include "engine/DictationManager.h"
#include "engine/KeychainService.h"
#include "engine/ModelManager.h"
#include "engine/Settings.h"
#include "linux/SingleInstanceLock.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "status/MenuBarController.h"
#include "status/PillController.h"
#include "status/PillWindow.h"
#include "status/TextBlock.h"
#include "support/FedKeyboard.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/TestSupport.h"
#include "support/TrayHostClient.h"
#include "support/WindowManagerView.h"
#include "windows/AppDelegate.h"
#include "windows/HomeWindowController.h"
#include "windows/LinuxServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kSpoken = u"Hello from the first run."_s;
const QString kKey = u"sk-first-run-key"_s;

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's own services, as its start installs them.
        installLinuxServices();
        ASSERT_TRUE(dir.isValid());
        keyboard.plug();
        qputenv("WENDLE_INPUT_DEVICES", QFile::encodeName(keyboard.path()));
        qputenv("WENDLE_OPENAI_BASE_URL", server.baseUrl().toString().toUtf8());
        // The on-device fallback that the setup prepares finds no model here: this user takes
        // the cloud.
        qputenv("WENDLE_MODEL_HUB_URL", server.baseUrl().toString().toUtf8());
        server.route("GET", "/v1/models", [](const RecordedRequest &) {
            return ScriptedReply::json(200, R"({"object":"list","data":[]})");
        });
        server.route("POST", "/v1/audio/transcriptions", [](const RecordedRequest &) {
            return ScriptedReply::json(200, QJsonDocument(QJsonObject{{u"text"_s, kSpoken}}).toJson());
        });
        // Nothing of an earlier run's settings, key or model in the session: a first run has
        // none. The settings file is read on first use, after this.
        QFile::remove(FileUserDefaults::defaultPath());
        wendle::test::await(KeychainService().deleteItem(KeychainAccount::openAIAPIKey()));
        QDir(ModelManager::modelsRoot()).removeRecursively();
        ASSERT_TRUE(target.isReady());
    }

    void TearDown() override { qunsetenv("WENDLE_INPUT_DEVICES"); }

    template <typename T = QWidget>
    static T *find(QWidget *root, const QString &name)
    {
        return root ? root->findChild<T *>(name) : nullptr;
    }

    // Clicks the setup's primary button once it reads title and can be pressed.
    void pressPrimary(OnboardingView *view, const QString &title)
    {
        auto *primary = find<QAbstractButton>(view, u"primaryButton"_s);
        ASSERT_NE(primary, nullptr);
        ASSERT_TRUE(spinUntil([&] { return primary->text() == title && primary->isEnabled(); }, 10s))
            << "waiting for \"" << qPrintable(title) << "\", the button reads \""
            << qPrintable(primary->text()) << "\" and is " << (primary->isEnabled() ? "enabled" : "disabled")
            << "; the key's status: \"" << qPrintable(statusOf(view)) << '"';
        QTest::mouseClick(primary, Qt::LeftButton);
    }

    static QString statusOf(OnboardingView *view)
    {
        auto *status = find<QLabel>(view, u"draftKeyStatus"_s);
        return status ? status->text() : QString();
    }

    QImage panelIcon() { return TrayHostClient::iconPixmap(host.properties(trayKey), 22); }

    QTemporaryDir dir;
    FedKeyboard keyboard{dir.filePath(u"event0"_s)};
    LocalHttpServer server;
    PasteTarget target;
    TrayHostClient host;
    QString trayKey;
};

TEST_F(FirstRun, SetupThenAHoldDictatesIntoAnotherProgramAndTheHomeWindowShowsIt)
{
    // What the program's start does before the delegate: the one copy per session.
    SingleInstanceLock instance;
    ASSERT_TRUE(instance.tryAcquire());

    AppDelegate delegate(makeLinuxKeyEventSource());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(Settings::transcriptionMode.read(), TranscriptionMode::auto_);

    // The setup opens, active, and the tray item reaches the panel.
    OnboardingView *setup = delegate.onboardingController().window();
    ASSERT_NE(setup, nullptr) << "a first run opens the setup";
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == setup->window(); }, 10s));
    EXPECT_EQ(delegate.homeController().window(), nullptr);
    trayKey = host.itemOf(QCoreApplication::applicationPid(), 20s);
    ASSERT_FALSE(trayKey.isEmpty()) << "the tray item never reached the panel";
    const QImage idleIcon = panelIcon();
    ASSERT_FALSE(idleIcon.isNull());

    // Welcome, microphone, keyboard and accessibility, then the key.
    pressPrimary(setup, u"Get started"_s);
    pressPrimary(setup, u"Continue"_s);
    pressPrimary(setup, u"Continue"_s);
    QLineEdit *field = nullptr;
    ASSERT_TRUE(
        spinUntil([&] { return (field = find<QLineEdit>(setup, u"keyField"_s)) && field->isVisible(); }, 10s))
        << "the key step shows its field";
    QTest::keyClicks(field, kKey);
    pressPrimary(setup, u"Save key & finish"_s);

    WindowManagerView wm;
    ASSERT_TRUE(wm.isRunning());
    ASSERT_TRUE(spinUntil(
        [&] {
            QWidget *home = delegate.homeController().window();
            return home && home->isVisible() && wm.active() == home->winId();
        },
        15s))
        << "finishing the setup opens the home window, in front";
    EXPECT_EQ(delegate.onboardingController().window(), nullptr) << "the setup window closed";
    EXPECT_TRUE(Settings::onboardingCompleted.read());
    EXPECT_EQ(wendle::test::await(KeychainService().read(KeychainAccount::openAIAPIKey())), kKey);
    const auto checks = server.requests();
    ASSERT_FALSE(checks.isEmpty());
    EXPECT_EQ(checks.last().path(), "/v1/models");
    EXPECT_EQ(checks.last().header("authorization"), "Bearer " + kKey.toUtf8());

    // The user clicks into the other program's field and holds fn.
    wm.activateAsUser(target.window());
    ASSERT_TRUE(spinUntil([&] { return wm.active() == target.window(); }));
    ASSERT_TRUE(target.focus("field"));
    DictationManager &manager = DictationManager::shared();
    PillWindow &pill = delegate.pillController()->window();
    EXPECT_FALSE(pill.panel()->isVisible());
    keyboard.fn(1);
    ASSERT_TRUE(spinUntil([&] { return manager.state() == DictationState::recording; }, 10s));
    EXPECT_TRUE(spinUntil([&] { return pill.panel()->isVisible(); }, 5s)) << "the pill shows the recording";
    EXPECT_TRUE(spinUntil([&] { return imageDifference(panelIcon(), idleIcon) > 64; }, 5s))
        << "the panel's icon shows the recording";

    // A second copy started now ends at once with its message; this one keeps recording.
    QProcess second;
    second.start(QStringLiteral(WENDLE_APP));
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }, 15s))
        << "the second copy kept running";
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardError()).trimmed(), u"Wendle is already running."_s);
    EXPECT_EQ(manager.state(), DictationState::recording);

    ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(kSpoken));
    keyboard.fn(0);

    ASSERT_TRUE(target.waitForText("field", kSpoken, 30s)) << qPrintable(target.focusedText());
    ASSERT_TRUE(spinUntil([&] { return manager.state() == DictationState::idle; }, 10s));
    EXPECT_FALSE(manager.error());
    EXPECT_EQ(manager.lastDeliveryMode(), FocusPaster::DeliveryMode::pasted());
    const auto requests = server.requests();
    EXPECT_EQ(requests.last().header("authorization"), "Bearer " + kKey.toUtf8())
        << "the dictation used the key from the setup";

    EXPECT_TRUE(spinUntil([&] { return !pill.panel()->isVisible(); }, 5s))
        << "the pill hides after the delivery";
    EXPECT_TRUE(spinUntil([&] { return imageDifference(panelIcon(), idleIcon) == 0; }, 5s))
        << "the panel's icon is back at rest";
    // The card is built anew for each transcript.
    const auto cardText = [&] {
        auto *text = find<TextBlock>(delegate.homeController().window(), u"transcriptText"_s);
        return text ? text->text() : QString();
    };
    EXPECT_TRUE(spinUntil([&] { return cardText() == kSpoken; }, 5s)) << qPrintable(cardText());
}

} // namespace
