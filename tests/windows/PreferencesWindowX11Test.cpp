// Under the test session's X server with its window manager: activation and stacking are real.

#include "GeneralPane.h"
#include "ModelsFixture.h"
#include "PreferencesView.h"
#include "PreferencesWindowController.h"
#include "WindowsTestSupport.h"
#include "engine/Settings.h"
#include "support/FakeSecretStore.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace Qt::StringLiterals;

namespace {

// Counts a widget only if it is a top-level named "preferencesWindow" and currently visible, so a
// hidden or already closed window is left out of the result.
QList<QWidget *> visiblePreferencesWindows()
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"preferencesWindow" && widget->isVisible())
            found.append(widget);
    return found;
}

class PreferencesWindowX11Test : public ::testing::Test {
protected:
    // The controller goes before the other window, and pending events are then processed so
    // deferred deletions and window-manager replies from this test are handled before the next one
    // starts.
    ~PreferencesWindowX11Test() override
    {
        controller.reset();
        other.reset();
        QApplication::processEvents();
    }

    // Built lazily with a fixed title and size, so only tests that need a rival for activation
    // create it.
    QWidget &otherWindow()
    {
        if (!other) {
            other = std::make_unique<QWidget>();
            other->setWindowTitle(u"Another program"_s);
            other->resize(600, 500);
        }
        return *other;
    }

    ScopedPreferencesState state;
    // The transcription tab reads the stored key and the models.
    ScopedSecretStore secrets;
    ScopedModelManager models;
    // Every test starts with a fresh controller; no preferences window exists until show is first
    // called.
    std::unique_ptr<PreferencesWindowController> controller = std::make_unique<PreferencesWindowController>();
    std::unique_ptr<QWidget> other;
};

TEST_F(PreferencesWindowX11Test, ShowingTwiceBringsTheOneWindowToTheFront)
{
    controller->show();
    QWidget *window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->windowTitle(), u"Wendle Preferences"_s);
    EXPECT_EQ(window->size(), QSize(500, 400));
    // Polled because the window manager places the frame asynchronously; on failure the message
    // prints the frame against the screen's available area.
    EXPECT_TRUE(spinUntil([&] { return isCentredOnScreen(window); }))
        << "frame " << describe(window->frameGeometry()) << " on "
        << describe(window->screen()->availableGeometry());
    EXPECT_EQ(controller->view()->tabs()->currentIndex(), 0);

    otherWindow().show();
    otherWindow().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&otherWindow()));
    // Proves activation really moved away, so the later activation check shows that the second
    // show raised the same window rather than it never losing focus.
    EXPECT_FALSE(window->isActiveWindow());

    controller->show();
    EXPECT_EQ(controller->window(), window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(visiblePreferencesWindows().size(), 1);
}

TEST_F(PreferencesWindowX11Test, ShowingAgainFetchesTheWindowToTheCurrentWorkspace)
{
    controller->show();
    QWidget *window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The helper reports through its returned text; an empty string counts as success, and any
    // other text becomes the failure message.
    EXPECT_EQ(fetchedToTheCurrentWorkspace(window, [&] { controller->show(); }), "");
}

TEST_F(PreferencesWindowX11Test, AMinimizedWindowIsRestored)
{
    controller->show();
    QWidget *window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Minimizing and restoring go through the window manager, so both states are polled with
    // QTRY_VERIFY instead of read once.
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    controller->show();
    EXPECT_EQ(controller->window(), window);
    QTRY_VERIFY(!window->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST_F(PreferencesWindowX11Test, AClosedWindowIsForgottenAndBuiltAnew)
{
    controller->show();
    QPointer<QWidget> first = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    // Leaves the first tab so the later index check shows that the rebuilt window starts on tab 0
    // and does not inherit the old one's state.
    controller->view()->tabs()->setCurrentIndex(1);
    first->close();
    // The controller drops its pointer as soon as the window closes, while the widget itself is
    // deleted later, which the QPointer going null confirms.
    EXPECT_EQ(controller->window(), nullptr);
    QTRY_VERIFY(first.isNull());

    controller->show();
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    EXPECT_EQ(controller->view()->tabs()->currentIndex(), 0);
    EXPECT_EQ(visiblePreferencesWindows().size(), 1);
}

TEST_F(PreferencesWindowX11Test, ShowSetupClosesThePreferencesThenBringsTheOnboarding)
{
    QWidget onboarding;
    onboarding.setWindowTitle(u"Wendle · Setup"_s);
    onboarding.resize(520, 640);
    bool closedFirst = false;
    // Reads the state at the moment onboarding is requested, so closedFirst is true only if the
    // preferences window was already gone before the setup window appears.
    controller->onShowOnboarding = [&] {
        closedFirst = controller->window() == nullptr && visiblePreferencesWindows().isEmpty();
        onboarding.show();
        onboarding.raise();
        onboarding.activateWindow();
    };
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    auto *showSetup = controller->window()->findChild<QPushButton *>(u"showSetup"_s);
    ASSERT_NE(showSetup, nullptr);
    QTest::mouseClick(showSetup, Qt::LeftButton);

    EXPECT_TRUE(closedFirst);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&onboarding));
    // The button also writes onboardingCompleted as false into the scoped defaults.
    EXPECT_EQ((*state.defaults).object(Settings::onboardingCompleted.key()), QVariant(false));
    EXPECT_TRUE(visiblePreferencesWindows().isEmpty());
}

} // namespace
