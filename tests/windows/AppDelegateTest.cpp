// The delegate's launch and wiring on the real controllers, over the engine's fakes: which
// window a launch opens, the settings it mends, the hold reaching the engine, and every window
// callback reaching its one controller.

#include "AppDelegateFixture.h"
#include "engine/HotkeyMonitor.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "status/MenuBarController.h"
#include "status/PillController.h"
#include "windows/HomeWindowController.h"
#include "windows/PreferencesWindowController.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>

#include <optional>

using namespace wendle;
using namespace wendle::test;
using namespace Qt::StringLiterals;

namespace {

bool shown(const QWidget *window)
{
    return window != nullptr && window->isVisible();
}

using AppDelegateTest = AppDelegateFixture;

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
    ASSERT_NE(app.menuBarController()->statusItem(), nullptr);
    EXPECT_TRUE(app.menuBarController()->statusItem()->isVisible());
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
        ASSERT_NE(app.menuBarController()->statusItem(), nullptr);
        EXPECT_TRUE(app.menuBarController()->statusItem()->isVisible())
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
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(quit->isVisible(), !tray);
        if (tray)
            continue;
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

// The tray's coming and going decides whether the home window offers Quit: a panel that
// starts after the program, crashes or restarts, in an open window and in one built later.
TEST_F(AppDelegateTest, TheHomeWindowOffersQuitWhileNoTrayShowsTheItem)
{
    defaults->set(Settings::onboardingCompleted.key(), true);
    AppDelegate &app = launch(false);
    auto quitShown = [&] {
        QWidget *window = app.homeController().window();
        auto *quit = window != nullptr ? window->findChild<QPushButton *>(u"quitButton"_s) : nullptr;
        return quit != nullptr && quit->isVisible();
    };
    ASSERT_TRUE(shown(app.homeController().window()));
    EXPECT_TRUE(quitShown()) << "no tray at launch";

    // Both kinds of tray come and go together: whichever path the item took, it follows it.
    struct Step {
        const char *what;
        bool tray;
    };
    for (const Step &step : {Step{"a panel came up later", true}, Step{"the panel crashed", false},
                             Step{"the panel came back", true}}) {
        SCOPED_TRACE(step.what);
        desktop.set(step.tray, step.tray);
        EXPECT_EQ(app.menuBarController()->isShownInTray(), step.tray);
        EXPECT_EQ(quitShown(), !step.tray);
        app.homeController().window()->close();
        drainEvents();
        app.openHome();
        EXPECT_EQ(quitShown(), !step.tray) << "in a window built anew";
    }
}

// Without a tray an unfinished setup closed by hand ends the program, unless another of its
// windows is open; with a tray, or once the setup is finished, closing it ends nothing.
TEST_F(AppDelegateTest, ClosingTheUnfinishedSetupWithoutATrayEndsTheProgram)
{
    struct Case {
        const char *name;
        bool tray;
        bool homeOpen;
        bool finish;
        bool ends;
    };
    for (const Case &c : {Case{"no tray", false, false, false, true},
                          Case{"no tray, home window open", false, true, false, false},
                          Case{"no tray, setup finished", false, false, true, false},
                          Case{"tray", true, false, false, false}}) {
        SCOPED_TRACE(c.name);
        delegate.reset();
        drainEvents();
        defaults->set(Settings::onboardingCompleted.key(), false);
        AppDelegate &app = launch(c.tray);
        int terminated = 0;
        app.menuBarController()->terminate = [&] { ++terminated; };
        if (c.homeOpen)
            app.openHome();
        OnboardingView *setup = app.onboardingController().window();
        ASSERT_TRUE(shown(setup));
        if (c.finish) {
            // The last step, finished with the on-device fallback ready.
            setup->model()->setStep(OnboardingStep::apiKey);
            setup->model()->setLocalModelState(ModelManager::State::ready());
            setup->apiKeyPrimaryAction();
            EXPECT_TRUE(Settings::onboardingCompleted.read());
        } else {
            setup->close();
        }
        drainEvents();
        EXPECT_EQ(terminated, int(c.ends));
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

// The pill's retry hint names the tray menu's shortcut only where there is a tray menu.
TEST_F(AppDelegateTest, ThePillAsksTheDelegateWhetherATrayIsShown)
{
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "tray" : "no tray");
        delegate.reset();
        drainEvents();
        AppDelegate &app = launch(tray);
        ASSERT_TRUE(app.pillController()->isTrayShown);
        EXPECT_EQ(app.pillController()->isTrayShown(), tray);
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
