/*
 * Checks against a live X11 window manager how the onboarding window controller presents its
 * window and what its key field exposes on the accessibility bus. The first test makes another
 * window active, shows the controller, and expects the onboarding window to be active, stacked
 * above, 520 by 640 and centred. After the other window is raised, showing again must reuse the
 * same window and bring it forward. The second test types a key, toggles its visibility and reads
 * this process's accessible tree at each state. Activation and stacking reach the window manager
 * asynchronously, so results are polled with spinUntil.
 */
#include "OnboardingFixture.h"

#include "engine/Settings.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "support/AccessibleTree.h"
#include "support/WindowManagerView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace wendle {
namespace {

class OnboardingWindowX11Test : public test::OnboardingFixture {};

TEST_F(OnboardingWindowX11Test, OpensCentredActiveAndInFrontAndComesBackToTheFront)
{
    test::WindowManagerView wm;
    ASSERT_TRUE(wm.isRunning()) << "the test session runs a window manager";

    QWidget other;
    other.setWindowTitle(u"Another window"_s);
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    // The other window must hold focus first, so the later checks prove the onboarding window took
    // focus from it.
    ASSERT_TRUE(test::spinUntil([&] { return wm.active() == other.winId(); }));

    OnboardingWindowController controller;
    controller.show();
    OnboardingView *window = controller.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::spinUntil([&] { return wm.active() == window->winId() && window->isActiveWindow(); }));
    EXPECT_TRUE(wm.isAbove(window->winId(), other.winId()));
    EXPECT_EQ(window->geometry().size(), QSize(520, 640));
    const QRect screen = window->screen()->availableGeometry();
    // Centred on the screen as the manager frames it, title bar included.
    EXPECT_TRUE(test::spinUntil([&] {
        // The one-pixel tolerance allows for rounding when the centre points are computed in
        // integer pixels.
        const QPoint offset = window->frameGeometry().center() - screen.center();
        return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
    }));

    other.raise();
    other.activateWindow();
    ASSERT_TRUE(test::spinUntil(
        [&] { return wm.active() == other.winId() && wm.isAbove(other.winId(), window->winId()); }));
    controller.show();
    EXPECT_EQ(controller.window(), window) << "the same window, not a second one";
    ASSERT_TRUE(test::spinUntil([&] { return wm.active() == window->winId(); }));
    EXPECT_TRUE(test::spinUntil([&] { return wm.isAbove(window->winId(), other.winId()); }));
}

// A key typed or pasted into the setup is masked, and no program on the accessibility bus reads
// it, until the user asks to see it; the toggle says what it does.
TEST_F(OnboardingWindowX11Test, TheTypedKeyIsReadByNoProgramWhileMasked)
{
    // This is written before the controller is built, so the window opens at the key step.
    Settings::onboardingStep.write(OnboardingStep::apiKey);
    OnboardingWindowController controller;
    controller.show();
    OnboardingView *window = controller.window();
    ASSERT_TRUE(window);
    auto *field = window->findChild<QLineEdit *>(u"keyField"_s);
    auto *toggle = window->findChild<QPushButton *>(u"showKeyButton"_s);
    ASSERT_TRUE(field && toggle);
    ASSERT_TRUE(test::spinUntil([&] { return field->isVisible(); }));
    const QString key = u"sk-proj-Typed7Secret4821"_s;
    QTest::keyClicks(field, key);
    // This confirms the text reached the model, so an absent key in the tree comes from masking
    // and not from an empty field.
    ASSERT_EQ(window->model()->apiKeyInput(), key);

    struct Step {
        const char *what;
        bool shown;
    };
    for (const Step &step : {Step{"masked", false}, Step{"shown", true}, Step{"masked again", false}}) {
        SCOPED_TRACE(step.what);
        // The toggle is clicked only when the echo mode differs from the wanted state, so the
        // first step expects masking without any click.
        if (step.shown != (field->echoMode() == QLineEdit::Normal))
            QTest::mouseClick(toggle, Qt::LeftButton);
        const QString tree = test::accessibleTreeOfThisProcess();
        // Finding the field's label first keeps an empty or partial tree from passing the absence
        // check below.
        ASSERT_TRUE(tree.contains(u"OpenAI API key"_s)) << "the field is on the bus:\n" << qPrintable(tree);
        EXPECT_EQ(tree.contains(u"Typed7Secret"_s), step.shown) << qPrintable(tree);
        // The toggle's accessible text names the action it performs next.
        EXPECT_TRUE(tree.contains(step.shown ? u"Hide key"_s : u"Show key"_s));
    }
}

} // namespace
} // namespace wendle
