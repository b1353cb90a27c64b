// The delegate's launch and wiring on the real controllers, over the engine's fakes: which
// window a launch opens, the settings it mends, the hold reaching the engine, and every window
// callback reaching its one controller.

#include "windows/AppDelegate.h"
#include "core/SettingsOpener.h"
#include "core/SystemGrants.h"
#include "engine/HotkeyMonitor.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "status/MenuBarController.h"
#include "status/PillController.h"
#include "support/DictationFixture.h"
#include "support/FakeKeyEventSource.h"
#include "support/FakeSettingsOpener.h"
#include "support/FakeSystemGrants.h"
#include "windows/HomeWindowController.h"
#include "windows/PreferencesWindowController.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <optional>

using namespace wendle;
using namespace wendle::test;
using namespace Qt::StringLiterals;

namespace {

bool shown(const QWidget *window)
{
    return window != nullptr && window->isVisible();
}

class AppDelegateTest : public DictationFixture {
protected:
    void SetUp() override
    {
        DictationFixture::SetUp();
        grants.mic = MicrophonePermission::Status::granted;
    }

    // The delegate as main() makes it, launched once the event loop runs.
    // tray: what the desktop answers when asked for a tray, where the test decides it.
    AppDelegate &launch(std::optional<bool> tray = std::nullopt)
    {
        auto source = std::make_unique<FakeKeyEventSource>();
        keys = source.get();
        delegate = std::make_unique<AppDelegate>(std::move(source));
        if (tray)
            delegate->isTrayAvailable = [shown = *tray] { return shown; };
        EXPECT_EQ(delegate->menuBarController(), nullptr) << "nothing is built before the launch";
        EXPECT_EQ(delegate->pillController(), nullptr);
        delegate->applicationDidFinishLaunching();
        drainEvents();
        return *delegate;
    }

    Shared<DictationManager>::Override useManager{*manager};
    Shared<RecentTranscriptStore>::Override useRecents{*recents};
    Shared<ModelManager>::Override useModels{*models};
    Shared<NetworkMonitor>::Override useNetwork{*network};
    Shared<SecretStore>::Override useSecrets{secrets};
    FakeSystemGrants grants;
    Shared<SystemGrants>::Override useGrants{grants};
    FakeSettingsOpener opener;
    Shared<SettingsOpener>::Override useOpener{opener};
    FakeKeyEventSource *keys = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, FirstLaunchMendsTheSettingsAndOpensTheSetupAlone)
{
    AppDelegate &app = launch();
    EXPECT_EQ(Settings::transcriptionMode.read(), TranscriptionMode::auto_);
    EXPECT_FALSE(defaults->contains(Settings::transcriptionModel.key())) << "an absent model stays absent";

    ASSERT_NE(app.onboardingController().window(), nullptr);
    EXPECT_TRUE(shown(app.onboardingController().window()));
    EXPECT_EQ(app.homeController().window(), nullptr);
    EXPECT_EQ(app.preferencesController().window(), nullptr);
    ASSERT_NE(app.menuBarController(), nullptr);
    EXPECT_TRUE(app.menuBarController()->statusItem().isVisible());
    ASSERT_NE(app.pillController(), nullptr);
    EXPECT_TRUE(app.hotkeyMonitor().isStarted());

    // The hold reaches the engine: press records, release transcribes.
    keys->press();
    ASSERT_TRUE(spinUntil([&] { return manager->state() == DictationState::recording; }));
    keys->release();
    EXPECT_TRUE(spinUntil([&] { return manager->state() != DictationState::recording; }));
}

TEST_F(AppDelegateTest, CompletedSetupOpensNoWindowAndAStrayModelIsMended)
{
    struct Case {
        QVariant stored;
        QString after;
    };
    for (const Case &c : {Case{u"whisper-1"_s, u"gpt-4o-mini-transcribe"_s},
                          Case{u"gpt-4o-transcribe"_s, u"gpt-4o-transcribe"_s}}) {
        delegate.reset();
        drainEvents();
        defaults->set(Settings::onboardingCompleted.key(), true);
        defaults->set(Settings::transcriptionMode.key(), u"localOnly"_s);
        defaults->set(Settings::transcriptionModel.key(), c.stored);
        AppDelegate &app = launch();
        EXPECT_EQ(Settings::transcriptionModel.read(), c.after) << qPrintable(c.stored.toString());
        EXPECT_EQ(Settings::transcriptionMode.read(), TranscriptionMode::localOnly)
            << "a stored mode is kept";
        EXPECT_EQ(app.onboardingController().window(), nullptr);
        EXPECT_EQ(app.homeController().window(), nullptr);
        EXPECT_EQ(app.preferencesController().window(), nullptr);
        EXPECT_TRUE(app.menuBarController()->statusItem().isVisible())
            << "the tray item is the one sign of it";
    }
}

// Without a tray the home window opens with "Quit Wendle", which quits as the tray's Quit does: a
// running recording is cancelled, then the application is asked to end. With a tray the home
// window offers no Quit of its own.
TEST_F(AppDelegateTest, WithoutATrayTheHomeWindowQuitsAsTheTraysQuitDoes)
{
    defaults->set(Settings::onboardingCompleted.key(), true);
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "tray" : "no tray");
        delegate.reset();
        drainEvents();
        AppDelegate &app = launch(tray);
        EXPECT_EQ(shown(app.homeController().window()), !tray);
        app.openHome();
        auto *quit = app.homeController().window()->findChild<QPushButton *>(u"quitButton"_s);
        if (tray) {
            EXPECT_EQ(quit, nullptr);
            continue;
        }
        ASSERT_NE(quit, nullptr);
        int terminated = 0;
        app.menuBarController()->terminate = [&] {
            EXPECT_EQ(manager->state(), DictationState::idle) << "the recording was cancelled first";
            ++terminated;
        };
        keys->press();
        ASSERT_TRUE(spinUntil([&] { return manager->state() == DictationState::recording; }));
        quit->click();
        EXPECT_EQ(terminated, 1);
        keys->release();
    }
}

// A later start of the program asks the running one for a window. Without a tray that is the
// way back to closed windows: the setup while it is not done, else the home window. With a tray
// nothing opens unasked.
TEST_F(AppDelegateTest, ALaterStartReopensAWindowOnlyWhereThereIsNoTray)
{
    for (const bool tray : {false, true}) {
        for (const bool setupDone : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (tray ? "tray" : "no tray") << (setupDone ? ", set up" : ", setup open"));
            delegate.reset();
            drainEvents();
            defaults->set(Settings::onboardingCompleted.key(), setupDone);
            AppDelegate &app = launch(tray);
            for (QWidget *window :
                 {static_cast<QWidget *>(app.onboardingController().window()), app.homeController().window()})
                if (window != nullptr)
                    window->close();
            drainEvents();
            ASSERT_FALSE(shown(app.onboardingController().window()));
            ASSERT_FALSE(shown(app.homeController().window()));

            app.reopen();
            drainEvents();
            EXPECT_EQ(shown(app.onboardingController().window()), !tray && !setupDone);
            EXPECT_EQ(shown(app.homeController().window()), !tray && setupDone);
        }
    }
}

TEST_F(AppDelegateTest, EveryCallbackReachesItsOneController)
{
    defaults->set(Settings::onboardingCompleted.key(), true);
    AppDelegate &app = launch();

    app.menuBarController()->onOpenPreferences();
    QPointer<QWidget> preferences = app.preferencesController().window();
    ASSERT_NE(preferences, nullptr);
    app.homeController().onOpenPreferences();
    EXPECT_EQ(app.preferencesController().window(), preferences) << "the tray and the home window share one";

    app.menuBarController()->onOpenHome();
    QPointer<QWidget> home = app.homeController().window();
    ASSERT_NE(home, nullptr);

    // "Show setup" brings the setup up, and again only brings the same window forward; the
    // home window's callback reaches the same one.
    app.preferencesController().onShowOnboarding();
    QPointer<OnboardingView> setup = app.onboardingController().window();
    ASSERT_NE(setup, nullptr);
    app.preferencesController().onShowOnboarding();
    app.homeController().onShowOnboarding();
    EXPECT_EQ(app.onboardingController().window(), setup);
    int setups = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        setups += qobject_cast<OnboardingView *>(widget) && widget->isVisible();
    EXPECT_EQ(setups, 1);

    // Finishing the setup shows the home window, the same one.
    ASSERT_TRUE(app.onboardingController().onDidFinish);
    app.onboardingController().onDidFinish();
    EXPECT_EQ(app.homeController().window(), home);
    EXPECT_TRUE(shown(home.data()));

    // A callback kept past the delegate does nothing.
    const auto kept = app.menuBarController()->onOpenHome;
    delegate.reset();
    drainEvents();
    kept();
}

} // namespace
