// One hold of the fed fn key, end to end, with the real services: the evdev source reading a
// FIFO, the microphone through the sound server while synthetic speech plays into it, the
// speech service on 127.0.0.1 (or the on-device engine with the synthetic model), the keyring,
// and the paste into a text field of another program on the X server.

#include "EndToEndSupport.h"
#include "core/KeyEventSource.h"
#include "core/RecordingsFolder.h"
#include "engine/DictationManager.h"
#include "engine/HotkeyMonitor.h"
#include "engine/KeychainService.h"
#include "engine/LocalTranscriber.h"
#include "engine/ModelManager.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/Settings.h"
#include "onboarding/OnboardingWindowController.h"
#include "status/TextBlock.h"
#include "support/DictationTimeline.h"
#include "support/FedKeyboard.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/WhisperFixtures.h"
#include "support/WindowManagerView.h"
#include "windows/AppDelegate.h"
#include "windows/HomeWindowController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;

namespace {

const QString kSpoken = QStringLiteral("Hello from the end to end test.");

class DictationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        keyboard.plug();
        server.route("POST", "/v1/audio/transcriptions", [this](const RecordedRequest &) {
            timeline.mark("requested");
            return ScriptedReply::json(200,
                                       QJsonDocument(QJsonObject{{QStringLiteral("text"), answer}}).toJson());
        });
        wendle::test::await(
            KeychainService().save(KeychainAccount::openAIAPIKey(), QStringLiteral("sk-end-to-end")));

        ASSERT_TRUE(target.isReady());
        ASSERT_TRUE(target.focus("field"));

        // As the program does at start: a case that ended mid-dictation leaves its recording.
        RecordingsFolder::removeLeftovers(RecordingsFolder::defaultPath());
        // A user who has finished the setup: no onboarding window takes the focus from the
        // target or checks the key.
        defaults->set(Settings::onboardingCompleted.key(), true);
        delegate = std::make_unique<AppDelegate>(makeLinuxKeyEventSource());
        delegate->applicationDidFinishLaunching();
        ASSERT_EQ(delegate->onboardingController().window(), nullptr);
        ASSERT_TRUE(delegate->hotkeyMonitor().isStarted());
        ASSERT_EQ(delegate->hotkeyMonitor().permission(), HotkeyPermission::granted);
    }

    // Holds fn while synthetic speech plays into the sound server, then releases it.
    void holdAndSpeak()
    {
        DictationManager &manager = DictationManager::shared();
        keyboard.fn(1);
        ASSERT_TRUE(spinUntil([&] { return manager.state() == DictationState::recording; }));
        ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(kSpoken));
        // Kept for timing the recognizer alone on the same audio.
        auto sub = manager.observeState([&] {
            if (keepRecording && manager.state() == DictationState::transcribing)
                QFile::copy(manager.currentFileURL()->toLocalFile(), keptRecording());
        });
        timeline.start(manager);
        keyboard.fn(0);
        ASSERT_TRUE(spinUntil([&] { return timeline.at("idle") >= 0; }, 60s));
    }

    void expectDeliveredAndCleanedUp(const QString &text, RecentTranscriptEngine engine)
    {
        DictationManager &manager = DictationManager::shared();
        ASSERT_FALSE(manager.error()) << manager.error()->errorDescription().toStdString();
        ASSERT_EQ(manager.lastTranscription(), text);
        ASSERT_TRUE(target.waitForText("field", text, 10s));
        timeline.mark("in the field");
        EXPECT_EQ(manager.lastDeliveryMode(), FocusPaster::DeliveryMode::pasted());

        const QDir recordings(RecordingsFolder::defaultPath());
        EXPECT_TRUE(recordings.entryList(QDir::Files).isEmpty()) << "the recording is deleted";
        const auto &items = RecentTranscriptStore::shared().items();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].text, text.trimmed());
        EXPECT_EQ(items[0].engine, engine);
    }

    // What the speech service hears in the synthetic speech.
    QString answer = kSpoken;
    bool keepRecording = false;
    QString keptRecording() const { return dir.filePath(QStringLiteral("kept.m4a")); }

    UserDefaults *defaults = &installProgramServices();
    QTemporaryDir dir;
    FedKeyboard keyboard{dir.filePath(QStringLiteral("event0"))};
    LocalHttpServer server;
    ScopedEnvironment devices{"WENDLE_INPUT_DEVICES", QFile::encodeName(keyboard.path())};
    ScopedEnvironment baseURL{"WENDLE_OPENAI_BASE_URL", server.baseUrl().toString().toUtf8()};
    PasteTarget target;
    std::unique_ptr<AppDelegate> delegate;
    DictationTimeline timeline;
};

TEST_F(DictationEndToEnd, CloudHoldDictatesIntoAnotherProgram)
{
    defaults->set(Settings::transcriptionMode.key(), QStringLiteral("onlineOnly"));
    holdAndSpeak();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_GT(server.requests()[0].body.size(), 2000) << "the upload carries the recording";
    expectDeliveredAndCleanedUp(kSpoken, RecentTranscriptEngine::openAI);

    std::printf("[benchmark] cloud: fn release -> text in field %.1f ms; where the time goes:\n",
                timeline.at("in the field"));
    printRoad({timeline.road()}, "[benchmark]   ");
}

TEST_F(DictationEndToEnd, OnDeviceHoldDictatesWithTheSyntheticModel)
{
    // The synthetic base-sized model, where the model manager finds it when it is first used.
    ModelLayout::layOut(
        baseModelFile(),
        QDir(ModelManager::modelsRoot()).filePath(ModelManager::variantName(LocalWhisperModel::base)));
    defaults->set(Settings::transcriptionMode.key(), QStringLiteral("localOnly"));
    defaults->set(Settings::localWhisperModel.key(), QStringLiteral("base"));
    keepRecording = true;

    holdAndSpeak();
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing leaves the machine";
    const std::optional<QString> text = DictationManager::shared().lastTranscription();
    ASSERT_TRUE(text && !text->isEmpty()) << "the random model still writes tokens";
    expectDeliveredAndCleanedUp(*text, RecentTranscriptEngine::local);

    // The recognizer alone, already loaded, on the same recording.
    LocalTranscriber alone(ModelManager::shared().loadedRecognizer(), std::nullopt);
    QElapsedTimer timer;
    timer.start();
    (void)test::await(alone.transcribe(QUrl::fromLocalFile(keptRecording())));
    const qint64 aloneMs = timer.elapsed();

    std::printf("[benchmark] on device (synthetic base model, first use loads it): fn release -> text in "
                "field %.0f ms "
                "(stop/flush %.0f ms, load and transcription %.0f ms, delivery %.0f ms); "
                "the loaded recognizer alone on the same audio %lld ms\n",
                timeline.at("in the field"), timeline.at("transcribing"),
                timeline.at("idle") - timeline.at("transcribing"),
                timeline.at("in the field") - timeline.at("idle"), aloneMs);
}

// The user opened the home window from the tray, clicked into the other program's field and
// dictates there: the text is pasted into the field, the home window keeps out of the way and
// shows the new transcript in its card. Clicking back into the home window, which has no text
// field, the next dictation is left on the clipboard and the window says "Copied".
TEST_F(DictationEndToEnd, HomeWindowOpenFollowsDictationsIntoAnotherProgram)
{
    defaults->set(Settings::transcriptionMode.key(), QStringLiteral("onlineOnly"));
    WindowManagerView wm;
    ASSERT_TRUE(wm.isRunning());
    delegate->openHome();
    QWidget *home = delegate->homeController().window();
    ASSERT_NE(home, nullptr);
    // The window manager activates the window some time after the show asked for it: a click
    // into the other program before then would lose the focus to the window still coming up.
    ASSERT_TRUE(spinUntil([&] { return wm.active() == home->winId(); }))
        << "shown from the tray, it comes to the front";
    const auto card = [home] {
        auto *text = home->findChild<TextBlock *>(QStringLiteral("transcriptText"));
        return text ? text->text() : QString();
    };
    const auto status = [home] { return home->findChild<QLabel *>(QStringLiteral("statusText"))->text(); };

    wm.activateAsUser(target.window());
    ASSERT_TRUE(spinUntil([&] { return wm.active() == target.window(); }));
    ASSERT_TRUE(target.focus("field"));
    holdAndSpeak();
    expectDeliveredAndCleanedUp(kSpoken, RecentTranscriptEngine::openAI);
    EXPECT_TRUE(spinUntil([&] { return card() == kSpoken; })) << card().toStdString();
    EXPECT_EQ(wm.active(), target.window()) << "the home window took the focus from the field";
    EXPECT_EQ(status(), QStringLiteral("Ready")) << "the first kept transcript gives no feedback";

    wm.activateAsUser(home->winId());
    ASSERT_TRUE(spinUntil([&] { return wm.active() == home->winId() && home->isActiveWindow(); }));
    answer = QStringLiteral("Said with the home window in front.");
    holdAndSpeak();
    DictationManager &manager = DictationManager::shared();
    ASSERT_FALSE(manager.error()) << manager.error()->errorDescription().toStdString();
    ASSERT_TRUE(manager.lastDeliveryMode());
    EXPECT_TRUE(manager.lastDeliveryMode()->clipboardReason().has_value()) << "no text field to paste into";
    EXPECT_TRUE(spinUntil([&] { return card() == answer; })) << card().toStdString();
    EXPECT_TRUE(spinUntil([&] { return status() == QStringLiteral("Copied"); }));
    const ClipboardFormats clipboard = target.clipboard();
    EXPECT_TRUE(std::find(clipboard.begin(), clipboard.end(),
                          std::pair{QStringLiteral("text/plain"), answer.toUtf8()})
                != clipboard.end())
        << "the other program reads the text from the clipboard";
    wm.activateAsUser(target.window());
    ASSERT_TRUE(target.focus("field"));
    EXPECT_EQ(target.focusedText(), kSpoken) << "the field holds the first dictation alone";
}

} // namespace
