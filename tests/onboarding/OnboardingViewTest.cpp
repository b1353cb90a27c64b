/*
 * Checks the onboarding window's widgets over the same fakes as the model tests. It covers which
 * primary button each snapshot gets, how the header, steps and permission rows follow the model
 * and the grants found by the view's poll, how the key step shows a saved key and typed text, and
 * how the window controller builds one window and reports a finish once. Widgets are shown
 * offscreen and found by object name, and a model change reaches them only after the queued
 * redraw, which redraw() drains. A fake settings opener records which panel a control asks for,
 * while DesktopSettingsOpener is tested on its own with a lookup that says which programs exist.
 * The last tests draw widgets into images to measure contrast and the focus ring.
 */
#include "OnboardingFixture.h"
#include "status/ImageProbe.h"
#include "support/AccessibleControls.h"
#include "support/FakePasteboard.h"
#include "support/FakeSettingsOpener.h"

#include "linux/DesktopSettingsOpener.h"
#include "onboarding/ApiKeyStep.h"
#include "onboarding/MicrophoneStep.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "onboarding/PermissionRow.h"
#include "onboarding/PermissionsStep.h"
#include "onboarding/PrimaryButton.h"
#include "onboarding/StepHeader.h"
#include "status/TextBlock.h"
#include "status/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wendle {
namespace {

using test::ScriptedReply;
using KeyState = OnboardingKeyValidationState;
using Mic = MicrophonePermission::Status;
using ModelState = ModelManager::State;
using Action = OnboardingView::PrimaryAction;
using Primary = OnboardingView::Primary;

// Adds view helpers and a fake settings opener to the onboarding fixture.
class OnboardingViewTest : public test::OnboardingFixture {
protected:
    // A frame over a new model, shown (offscreen) and drawn.
    std::unique_ptr<OnboardingView> makeView(std::function<void()> onFinish = {})
    {
        // The model is made through makeModel, so its saved key has been read before the view
        // draws it.
        auto view = std::make_unique<OnboardingView>(makeModel(), std::move(onFinish));
        view->show();
        // Drained so the first draw has run before the test looks at any child.
        test::drainEvents();
        return view;
    }

    // Until the queued redraw after a model change has run.
    static void redraw() { test::drainEvents(); }

    static PrimaryButton *primaryButton(QWidget &view)
    {
        return view.findChild<PrimaryButton *>(u"primaryButton"_s);
    }
    static QWidget *back(QWidget &view) { return view.findChild<QWidget *>(u"backButton"_s); }
    template <typename T = QWidget>
    static T *child(QWidget &view, const QString &name)
    {
        // A missing child fails the test with its name but is still returned as null, so the
        // caller can stop with ASSERT_TRUE.
        T *found = view.findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Installed for the whole test, so any panel a control opens is recorded instead of opened.
    test::FakeSettingsOpener opener;
};

// A snapshot left at its defaults except for the step, for the primary() checks that need no view.
OnboardingSnapshot at(OnboardingStep step)
{
    OnboardingSnapshot s;
    s.step = step;
    return s;
}

TEST_F(OnboardingViewTest, PrimaryButtonFollowsTheStepAndTheModel)
{
    // Starts every key-step case with the fallback at 30%, so a case without a usable key lands on
    // the disabled 'Preparing' button.
    const auto apiKey = [](auto change) {
        OnboardingSnapshot s = at(OnboardingStep::apiKey);
        s.localModelState = ModelState::downloading(0.3);
        change(s);
        return s;
    };
    const auto usableKey = [](OnboardingSnapshot &s) {
        s.hasStoredKey = true;
        s.storedKeyMask = u"sk-abcd•••••••"_s;
        s.storedKeyState = KeyState::valid();
    };
    // The microphone step needs its grant and the permissions step needs both grants. On the key
    // step a valid saved key finishes with OpenAI, a saved key judged invalid gives way to a ready
    // on-device model, and once the entry is open the saved key no longer counts. Typed text
    // offers only the save, enabled only for a valid draft, or 'Checking key…' while it is
    // checked, even with the on-device model ready.
    const struct {
        const char *name;
        OnboardingSnapshot snapshot;
        Primary primary;
    } cases[] = {
        {"welcome", at(OnboardingStep::welcome), {u"Get started"_s, true, Action::getStarted}},
        {"microphone undetermined", at(OnboardingStep::microphone), {u"Continue"_s, false, Action::advance}},
        {"microphone denied",
         [] {
             auto s = at(OnboardingStep::microphone);
             s.micStatus = Mic::denied;
             return s;
         }(),
         {u"Continue"_s, false, Action::advance}},
        {"microphone granted",
         [] {
             auto s = at(OnboardingStep::microphone);
             s.micStatus = Mic::granted;
             return s;
         }(),
         {u"Continue"_s, true, Action::advance}},
        {"permissions input only",
         [] {
             auto s = at(OnboardingStep::permissions);
             s.inputMonitoringGranted = true;
             return s;
         }(),
         {u"Continue"_s, false, Action::advance}},
        {"permissions accessibility only",
         [] {
             auto s = at(OnboardingStep::permissions);
             s.accessibilityGranted = true;
             return s;
         }(),
         {u"Continue"_s, false, Action::advance}},
        {"permissions both",
         [] {
             auto s = at(OnboardingStep::permissions);
             s.inputMonitoringGranted = s.accessibilityGranted = true;
             return s;
         }(),
         {u"Continue"_s, true, Action::advance}},
        {"no key, downloading",
         apiKey([](auto &) {}),
         {u"Preparing on-device fallback…"_s, false, Action::none}},
        {"no key, preparing",
         apiKey([](auto &s) { s.localModelState = ModelState::preparing(); }),
         {u"Preparing on-device fallback…"_s, false, Action::none}},
        {"no key, local ready",
         apiKey([](auto &s) { s.localModelState = ModelState::ready(); }),
         {u"Finish with on-device fallback"_s, true, Action::finish}},
        {"no key, local failed",
         apiKey([](auto &s) { s.localModelState = ModelState::failed(u"x"_s); }),
         {u"Retry local setup"_s, true, Action::retryLocalSetup}},
        {"usable saved key", apiKey(usableKey), {u"Use OpenAI & finish"_s, true, Action::finish}},
        {"saved key still checked",
         apiKey([&](auto &s) {
             usableKey(s);
             s.storedKeyState = KeyState::checking();
         }),
         {u"Checking key…"_s, false, Action::none}},
        {"saved key needs review, local ready",
         apiKey([&](auto &s) {
             usableKey(s);
             s.storedKeyState = KeyState::invalid(u"no"_s);
             s.localModelState = ModelState::ready();
         }),
         {u"Finish with on-device fallback"_s, true, Action::finish}},
        {"saved key, entry reopened and empty",
         apiKey([&](auto &s) {
             usableKey(s);
             s.showsKeyEntry = true;
         }),
         {u"Preparing on-device fallback…"_s, false, Action::none}},
        {"typed, not checked yet",
         apiKey([](auto &s) {
             s.showsKeyEntry = true;
             s.apiKeyInput = u"sk-x"_s;
         }),
         {u"Save key & finish"_s, false, Action::none}},
        {"typed, checking",
         apiKey([](auto &s) {
             s.showsKeyEntry = true;
             s.apiKeyInput = u"sk-x"_s;
             s.draftKeyState = KeyState::checking();
         }),
         {u"Checking key…"_s, false, Action::none}},
        {"typed and valid, over a usable saved key",
         apiKey([&](auto &s) {
             usableKey(s);
             s.showsKeyEntry = true;
             s.apiKeyInput = u"sk-x"_s;
             s.draftKeyState = KeyState::valid();
         }),
         {u"Save key & finish"_s, true, Action::saveKeyAndFinish}},
        {"typed and refused, local ready",
         apiKey([](auto &s) {
             s.showsKeyEntry = true;
             s.apiKeyInput = u"pk-x"_s;
             s.draftKeyState = KeyState::invalid(u"no"_s);
             s.localModelState = ModelState::ready();
         }),
         {u"Save key & finish"_s, false, Action::none}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Prints the title as well, to show which button a failing case got.
        EXPECT_EQ(OnboardingView::primary(c.snapshot), c.primary)
            << OnboardingView::primary(c.snapshot).title.toStdString();
    }
}

TEST_F(OnboardingViewTest, HeaderCountsTheStepsAndBackIsOfferedAfterWelcome)
{
    auto view = makeView();
    OnboardingModel &model = *view->model();
    // The counter's text is mixed case; the font's capitalization shows it in capitals.
    auto *counter = child<QLabel>(*view, u"stepCounter"_s);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->font().capitalization(), QFont::AllUppercase);
    const std::pair<OnboardingStep, QString> steps[] = {
        {OnboardingStep::welcome, u"Step 1 of 4"_s},
        {OnboardingStep::microphone, u"Step 2 of 4"_s},
        {OnboardingStep::permissions, u"Step 3 of 4"_s},
        {OnboardingStep::apiKey, u"Step 4 of 4"_s},
    };
    auto *segments = child<ProgressSegments>(*view, u"progressSegments"_s);
    // Segments are counted from zero, so the apiKey step, the fourth, has index 3.
    for (int i = 0; i < 4; ++i) {
        const auto &[step, text] = steps[i];
        model.setStep(step);
        redraw();
        EXPECT_EQ(counter->text(), text);
        EXPECT_EQ(back(*view)->isVisible(), step != OnboardingStep::welcome) << text.toStdString();
        EXPECT_EQ(segments->current(), i);
    }
}

// On every step a screen reader tells each control apart from the others and says what it acts
// on (three "Continue" and two "Open Settings" on the permissions step), while the visible titles
// stay as they are; and no text uses another desktop's words.
TEST_F(OnboardingViewTest, EveryStepsControlsAreToldApartAndItsTextsUseThisDesktopsWords)
{
    // An undetermined microphone makes the microphone step show its request button, so that
    // control is checked as well.
    grants.mic = Mic::undetermined;
    auto view = makeView();
    // Words and the command symbol that belong to other desktops; none may appear in any label,
    // text block or button.
    const QRegularExpression otherDesktop(
        uR"(\b(menu bar|Mac|macOS|Globe|System Settings|Keychain|Input Monitoring)\b|⌘)"_s);
    for (OnboardingStep step : allCases<OnboardingStep>()) {
        view->model()->setStep(step);
        redraw();
        SCOPED_TRACE(rawValue(step).toStdString());
        // Lists any controls whose announced texts cannot be told apart; each step must give an
        // empty list.
        EXPECT_EQ(test::controlsNotToldApart(view.get()), QStringList());
        QStringList texts;
        for (auto *label : view->findChildren<QLabel *>())
            texts << label->text();
        for (auto *block : view->findChildren<TextBlock *>())
            texts << block->text();
        for (auto *button : view->findChildren<QAbstractButton *>())
            texts << button->text();
        EXPECT_EQ(texts.filter(otherDesktop), QStringList());
    }

    view->model()->setStep(OnboardingStep::permissions);
    redraw();
    QStringList rows;
    // Each permission row gives its request and its settings button; the keyboard row has no
    // settings button, which gives an empty entry.
    for (auto *row : view->findChildren<PermissionRow *>())
        rows << test::announced(row->primaryButton()) << test::announced(row->secondaryButton());
    EXPECT_EQ(rows,
              (QStringList{u"Copy Command for Keyboard access"_s, QString(), u"Turn On for Accessibility"_s,
                           u"Open Settings for Accessibility"_s}));
    // The screen reader hears the row's subject appended, while the visible title stays 'Copy
    // Command'.
    EXPECT_EQ(view->findChildren<PermissionRow *>().first()->primaryButton()->text(), u"Copy Command"_s);
    // What is announced is the title, a bar, then what the button does.
    EXPECT_EQ(test::announced(primaryButton(*view)), u"Continue | Goes to the next step"_s);
}

TEST_F(OnboardingViewTest, StepsMoveForwardAndBackAndGetStartedPreparesTheFallback)
{
    auto view = makeView();
    OnboardingModel &model = *view->model();
    EXPECT_EQ(model.step(), OnboardingStep::welcome);
    // A model made at welcome starts no fallback download.
    EXPECT_TRUE(repository->requests().empty()) << "a model made at welcome starts nothing";

    // One click on Get started advances the step, stores it and starts preparing the fallback.
    QTest::mouseClick(primaryButton(*view), Qt::LeftButton);
    EXPECT_EQ(model.step(), OnboardingStep::microphone);
    EXPECT_EQ(defaults->string(Settings::onboardingStep.key()), u"microphone"_s);
    EXPECT_EQ(repository->requests().size(), 1u);
    EXPECT_EQ(model.localModelState(), ModelState::downloading(0));
    redraw();
    EXPECT_TRUE(view->findChild<MicrophoneStep *>());

    // Going back to welcome leaves the running download alone.
    QTest::mouseClick(back(*view), Qt::LeftButton);
    EXPECT_EQ(model.step(), OnboardingStep::welcome);
    redraw();
    QTest::mouseClick(primaryButton(*view), Qt::LeftButton);
    // The second Get started finds a preparation under way and asks the repository nothing.
    EXPECT_EQ(repository->requests().size(), 1u) << "a preparation under way is not started twice";

    // From microphone, three advances reach apiKey and stop there.
    view->advance();
    view->advance();
    view->advance();
    EXPECT_EQ(model.step(), OnboardingStep::apiKey) << "advance stops at the last step";
    model.setStep(OnboardingStep::welcome);
    // At the first step goBack does nothing.
    view->goBack();
    EXPECT_EQ(model.step(), OnboardingStep::welcome);
}

TEST_F(OnboardingViewTest, MicrophoneStepOffersTheRequestOnlyWhileUndetermined)
{
    defaults->set(Settings::onboardingStep.key(), u"microphone"_s);
    grants.mic = Mic::undetermined;
    auto view = makeView();
    auto *row = child<PermissionRow>(*view, u"microphoneRow"_s);
    ASSERT_TRUE(row && row->primaryButton());
    EXPECT_FALSE(row->granted());
    EXPECT_FALSE(primaryButton(*view)->isEnabled());

    // The grant is waited for, since the row does not show it at once after the click.
    QTest::mouseClick(row->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return row->granted(); }));
    EXPECT_EQ(grants.microphoneRequests, 1);
    // Once granted, the row has no request button left.
    EXPECT_EQ(row->primaryButton(), nullptr);
    EXPECT_TRUE(primaryButton(*view)->isEnabled());

    // The settings button opens the microphone panel through the fake opener.
    QTest::mouseClick(row->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(opener.opened, std::vector{SettingsOpener::Panel::microphone});
}

TEST_F(OnboardingViewTest, PollPicksUpGrantsGivenElsewhereWhileShown)
{
    defaults->set(Settings::onboardingStep.key(), u"permissions"_s);
    auto view = makeView();
    EXPECT_TRUE(view->isPolling());
    auto *input = child<PermissionRow>(*view, u"inputMonitoringRow"_s);
    auto *access = child<PermissionRow>(*view, u"accessibilityRow"_s);
    ASSERT_TRUE(input && access);
    EXPECT_TRUE(input->primaryButton() && access->primaryButton()) << "both requests are always offered";

    grants.input = true;
    // The poll notices a grant given outside the view within two seconds.
    ASSERT_TRUE(test::spinUntil([&] { return input->granted(); }, 2s));
    EXPECT_FALSE(primaryButton(*view)->isEnabled()) << "one grant alone is not enough";
    // Clicking the accessibility request asks the fake once; after the redraw the row is granted,
    // and both grants enable Continue.
    QTest::mouseClick(access->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(grants.accessibilityRequests, 1);
    redraw();
    EXPECT_TRUE(access->granted());
    EXPECT_EQ(access->primaryButton(), nullptr) << "turning on what is on would change nothing";
    EXPECT_TRUE(primaryButton(*view)->isEnabled());

    // A grant withdrawn elsewhere is picked up by the next poll, which disables Continue and
    // brings the request back.
    grants.access = false;
    ASSERT_TRUE(test::spinUntil([&] { return !access->granted(); }, 2s))
        << "a withdrawn grant shows at the next poll";
    EXPECT_FALSE(primaryButton(*view)->isEnabled());
    EXPECT_NE(access->primaryButton(), nullptr);

    // A download started on the manager directly reaches the model only through the poll.
    models->download(LocalWhisperModel::base);
    ASSERT_TRUE(test::spinUntil([&] { return view->model()->localModelState().isDownloading(); }, 2s))
        << "the fallback model's state is polled too";

    // Hiding stops the poll, while the row's buttons still work.
    view->hide();
    EXPECT_FALSE(view->isPolling());

    QTest::mouseClick(access->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(opener.opened, std::vector{SettingsOpener::Panel::accessibility});
}

// Until the sound server offers a capture source the step says what is missing, with nothing to
// ask for, and it follows a source that appears within a poll.
TEST_F(OnboardingViewTest, MicrophoneStepSaysWhatIsMissingAndFollowsASourceThatAppears)
{
    defaults->set(Settings::onboardingStep.key(), u"microphone"_s);
    grants.mic = Mic::undetermined;
    // A non-empty missing text means there is no capture source; it replaces the row's
    // description.
    grants.micMissing = u"The sound server offers no microphone."_s;
    auto view = makeView();
    auto *row = child<PermissionRow>(*view, u"microphoneRow"_s);
    auto *description = child<QLabel>(*row, u"permissionDescription"_s);
    auto *mark = child<QStackedWidget>(*view, u"microphoneMark"_s);
    EXPECT_FALSE(row->granted());
    EXPECT_EQ(description->text(), grants.micMissing);
    EXPECT_EQ(row->primaryButton(), nullptr) << "nothing to ask for";
    // The mark's stacked widget shows its waiting page while nothing is granted.
    EXPECT_EQ(mark->currentWidget()->objectName(), u"microphoneWaiting"_s);
    EXPECT_FALSE(primaryButton(*view)->isEnabled());

    grants.mic = Mic::granted;
    grants.micMissing.clear();
    // The poll picks up the grant and the cleared missing text, restoring the default description
    // and the granted mark.
    ASSERT_TRUE(test::spinUntil([&] { return row->granted(); }, 2s));
    EXPECT_EQ(description->text(), MicrophoneStep::description());
    EXPECT_EQ(mark->currentWidget()->objectName(), u"microphoneGranted"_s);
    EXPECT_TRUE(primaryButton(*view)->isEnabled());

    grants.mic = Mic::undetermined;
    // A new missing text, with the grant back to undetermined, is followed the same way.
    grants.micMissing = u"No sound server is running."_s;
    ASSERT_TRUE(test::spinUntil([&] { return !row->granted(); }, 2s)) << "a source that goes away";
    EXPECT_EQ(description->text(), grants.micMissing);
}

// Keyboard access is given outside Wendle: its row shows the command whole and selectable, and
// copies it; nothing offers a settings panel no desktop has. The other rows offer "Open
// Settings" only where the desktop has the panel.
TEST_F(OnboardingViewTest, PermissionsStepShowsTheCommandAndOffersOnlyWhatThisDesktopHas)
{
    test::FakePasteboard clipboard;
    // Copies go to the fake pasteboard, for this test only.
    Shared<Pasteboard>::Override useClipboard{clipboard};
    defaults->set(Settings::onboardingStep.key(), u"permissions"_s);
    auto view = makeView();
    // Sized as the controller sizes the window, so the width check holds at the real size.
    view->resize(520, 640);
    redraw();
    auto *input = child<PermissionRow>(*view, u"inputMonitoringRow"_s);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->secondaryButton(), nullptr);
    auto *command = child<QLabel>(*input, u"inputGroupCommand"_s);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->text(), PermissionsStep::inputGroupCommand());
    EXPECT_FALSE(command->wordWrap());
    // The label is at least as wide as its text's advance, so the command is neither cut nor
    // wrapped.
    EXPECT_GE(command->width(), QFontMetrics(command->font()).horizontalAdvance(command->text()))
        << "shown whole, on one line";
    EXPECT_TRUE(
        command->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
    // The copy button puts the whole command on the pasteboard.
    QTest::mouseClick(input->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(clipboard.text(), PermissionsStep::inputGroupCommand());
    EXPECT_FALSE(child<QLabel>(*view, u"settingsHintText"_s)->text().contains(u"Settings"_s))
        << "no one is sent to a settings panel for keyboard access";

    // With no panel absent, the accessibility and microphone rows offer Open Settings; with both
    // panels absent, neither row does.
    for (const bool panel : {true, false}) {
        SCOPED_TRACE(panel ? "the desktop has an accessibility panel" : "no accessibility panel");
        opener.absent = panel
            ? std::vector<SettingsOpener::Panel>{}
            : std::vector{SettingsOpener::Panel::accessibility, SettingsOpener::Panel::microphone};
        defaults->set(Settings::onboardingStep.key(), u"permissions"_s);
        // A fresh view per case, built while the opener reports this case's panels.
        auto another = makeView();
        auto *access = child<PermissionRow>(*another, u"accessibilityRow"_s);
        EXPECT_EQ(access->secondaryButton() != nullptr, panel);
        // The microphone row is on another step, so the step is switched to reach it.
        another->model()->setStep(OnboardingStep::microphone);
        redraw();
        EXPECT_EQ(child<PermissionRow>(*another, u"microphoneRow"_s)->secondaryButton() != nullptr, panel);
    }
}

TEST_F(OnboardingViewTest, OnlyOurOwnSettingsLinksOpenAnything)
{
    // Only the app's own scheme with a known panel name opens anything. An unknown panel, another
    // scheme, a web link, unparsable text and the empty string open nothing.
    const std::pair<QString, std::optional<SettingsOpener::Panel>> links[] = {
        {u"wendle-settings:microphone"_s, SettingsOpener::Panel::microphone},
        {u"wendle-settings:input-monitoring"_s, SettingsOpener::Panel::inputMonitoring},
        {u"wendle-settings:accessibility"_s, SettingsOpener::Panel::accessibility},
        {u"wendle-settings:camera"_s, std::nullopt},
        {u"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"_s, std::nullopt},
        {u"https://example.com/microphone"_s, std::nullopt},
        {u"not a link at all %%"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[link, panel] : links) {
        opener.opened.clear();
        // Static, so links are judged without a view.
        OnboardingView::openSystemSettings(link);
        EXPECT_EQ(opener.opened, panel ? std::vector{*panel} : std::vector<SettingsOpener::Panel>{})
            << link.toStdString();
    }
}

TEST_F(OnboardingViewTest, DesktopSettingsOpenerPrefersTheDesktopsOwnPanel)
{
    using Panel = SettingsOpener::Panel;
    // The lookup maps a program name to a path, empty when the program is absent. The GNOME panel
    // wins over pavucontrol; pavucontrol serves only the microphone; input monitoring never gets a
    // command, even with both desktops' settings programs found.
    const struct {
        QStringList installed;
        Panel panel;
        QStringList command;
    } cases[] = {
        {{u"gnome-control-center"_s, u"pavucontrol"_s},
         Panel::microphone,
         {u"gnome-control-center"_s, u"sound"_s}},
        {{u"systemsettings"_s}, Panel::microphone, {u"systemsettings"_s, u"kcm_pulseaudio"_s}},
        {{u"pavucontrol"_s}, Panel::microphone, {u"pavucontrol"_s, u"--tab=4"_s}},
        {{}, Panel::microphone, {}},
        {{u"gnome-control-center"_s},
         Panel::accessibility,
         {u"gnome-control-center"_s, u"universal-access"_s}},
        {{u"systemsettings"_s}, Panel::accessibility, {u"systemsettings"_s, u"kcm_access"_s}},
        {{u"pavucontrol"_s}, Panel::accessibility, {}},
        {{u"gnome-control-center"_s, u"systemsettings"_s}, Panel::inputMonitoring, {}},
    };
    for (const auto &c : cases) {
        // Found programs are placed under one bin folder; any program not in the case's list is
        // absent.
        const DesktopSettingsOpener desktop([&](const QString &program) {
            return c.installed.contains(program) ? u"/usr/bin/"_s + program : QString();
        });
        const auto command = desktop.commandFor(c.panel);
        QStringList got;
        // Only the program's last path segment is compared, followed by its arguments.
        if (command)
            got = QStringList{command->program.section(u'/', -1)} + command->arguments;
        EXPECT_EQ(got, c.command) << c.installed.join(u',').toStdString();
    }
    // Even with every program found, input monitoring cannot be opened.
    const DesktopSettingsOpener everything([](const QString &program) { return u"/usr/bin/"_s + program; });
    EXPECT_TRUE(everything.canOpen(Panel::accessibility));
    EXPECT_FALSE(everything.canOpen(Panel::inputMonitoring)) << "no desktop has a panel for it";
}

TEST_F(OnboardingViewTest, ApiKeyStepShowsTheSavedKeyAndSwapsToTheEntry)
{
    saveKey(u"sk-proj-abcdef"_s);
    // Held so the saved key's check is still running when the view first draws.
    answers["sk-proj-abcdef"] = {ScriptedReply::held(200)};
    defaults->set(Settings::onboardingStep.key(), u"apiKey"_s);
    auto view = makeView();
    auto *badge = child<QLabel>(*view, u"savedKeyBadge"_s);
    auto *mask = child<QLabel>(*view, u"savedKeyMask"_s);
    auto *status = child<QLabel>(*view, u"storedKeyStatus"_s);
    ASSERT_TRUE(badge && mask && status);
    // The mask keeps 'sk-proj' and adds seven bullets.
    EXPECT_EQ(mask->text(), u"sk-proj•••••••"_s);
    EXPECT_EQ(badge->text(), u"Checking"_s);
    EXPECT_EQ(status->text(), u"Checking saved key…"_s);
    EXPECT_EQ(primaryButton(*view)->text(), u"Checking key…"_s);
    EXPECT_FALSE(primaryButton(*view)->isEnabled());

    // Releasing the reply and settling turns the badge to Valid and hides the status line.
    ASSERT_TRUE(host.server.waitForRequests(1));
    host.server.releaseHeld();
    settle(*view->model());
    redraw();
    EXPECT_EQ(badge->text(), u"Valid"_s);
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(primaryButton(*view)->text(), u"Use OpenAI & finish"_s);

    // 'Use a different key' opens an empty entry with a way back to the saved key.
    QTest::mouseClick(child<QPushButton>(*view, u"useDifferentKey"_s), Qt::LeftButton);
    redraw();
    EXPECT_TRUE(child<QWidget>(*view, u"keyEntry"_s)->isVisible());
    EXPECT_TRUE(child<QWidget>(*view, u"keepSavedKey"_s)->isVisible());
    EXPECT_EQ(child<QLineEdit>(*view, u"keyField"_s)->text(), QString());

    // Keeping the saved key does not start a new check.
    QTest::mouseClick(child<QPushButton>(*view, u"keepSavedKey"_s), Qt::LeftButton);
    redraw();
    EXPECT_TRUE(child<QWidget>(*view, u"savedKeyRow"_s)->isVisible());
    EXPECT_EQ(badge->text(), u"Valid"_s) << "keeping the saved key leaves its check as it was";

    // Clearing removes the key from the keyring; with nothing saved, the entry stays open and has
    // no keep button.
    QTest::mouseClick(child<QPushButton>(*view, u"clearSavedKey"_s), Qt::LeftButton);
    test::settleKeyring();
    redraw();
    EXPECT_FALSE(savedKey());
    EXPECT_TRUE(child<QWidget>(*view, u"keyEntry"_s)->isVisible());
    EXPECT_FALSE(child<QWidget>(*view, u"keepSavedKey"_s)->isVisible());
}

TEST_F(OnboardingViewTest, TypingAndPastingReachTheModelTrimmed)
{
    defaults->set(Settings::onboardingStep.key(), u"apiKey"_s);
    auto view = makeView();
    OnboardingModel &model = *view->model();
    auto *field = child<QLineEdit>(*view, u"keyField"_s);
    auto *paste = child<QPushButton>(*view, u"pasteButton"_s);
    auto *status = child<QLabel>(*view, u"draftKeyStatus"_s);
    ASSERT_TRUE(field && paste && status);

    // Each typed character reaches the model as it is typed.
    QTest::keyClicks(field, u"pk-1"_s);
    EXPECT_EQ(model.apiKeyInput(), u"pk-1"_s);
    redraw();
    EXPECT_EQ(status->text(), u"That doesn't look like an OpenAI key. They start with 'sk-'."_s);
    // The border colour is computed from a snapshot of the model: red for an invalid draft.
    EXPECT_EQ(ApiKeyStep::keyFieldBorderColor(OnboardingSnapshot::of(model)), Theme::red());

    // Paste trims blanks around the clipboard text but keeps the one inside, which makes the key
    // invalid without a request.
    QApplication::clipboard()->setText(u"  sk-pasted key\n"_s);
    QTest::mouseClick(paste, Qt::LeftButton);
    EXPECT_EQ(model.apiKeyInput(), u"sk-pasted key"_s) << "blanks inside stay";
    EXPECT_TRUE(model.draftKeyState().is(KeyState::Case::invalid))
        << "a key with a blank inside is never sent";

    // A good paste starts the debounced check and shows the checking text. Once the check ends,
    // the status hides, the border turns green and the save is enabled.
    QApplication::clipboard()->setText(u" sk-good\n"_s);
    QTest::mouseClick(paste, Qt::LeftButton);
    redraw();
    EXPECT_EQ(field->text(), u"sk-good"_s);
    EXPECT_EQ(status->text(), u"Checking your OpenAI key…"_s);
    finishDraftCheck(model);
    redraw();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(ApiKeyStep::keyFieldBorderColor(OnboardingSnapshot::of(model)), Theme::green());
    EXPECT_EQ(primaryButton(*view)->text(), u"Save key & finish"_s);
    EXPECT_TRUE(primaryButton(*view)->isEnabled());

    // An empty QMimeData, handed over to the clipboard, which owns it, leaves no text to paste.
    QApplication::clipboard()->setMimeData(new QMimeData);
    QTest::mouseClick(paste, Qt::LeftButton);
    EXPECT_EQ(model.apiKeyInput(), QString()) << "an empty clipboard empties the field";
    EXPECT_EQ(model.draftKeyState(), KeyState::idle());
    // Only the pasted 'sk-good' was ever sent.
    EXPECT_EQ(keyRequests(), 1);
}

TEST_F(OnboardingViewTest, FallbackCardAndFootnoteFollowTheModel)
{
    defaults->set(Settings::onboardingStep.key(), u"apiKey"_s);
    auto view = makeView();
    auto *text = child<QLabel>(*view, u"fallbackText"_s);
    auto *footnote = child<QLabel>(*view, u"footnoteText"_s);
    ASSERT_TRUE(text && footnote);
    // The view's poll puts the model manager's own state back; on a slow machine it would fire
    // between a case's state and its check.
    auto *poll = view->findChild<QTimer *>(u"statusPoll"_s);
    ASSERT_TRUE(poll);
    poll->stop();
    // The footnote says the setup can finish without OpenAI only when the fallback is ready.
    const struct {
        ModelState state;
        QString text;
        bool lock;
    } cases[] = {
        {ModelState::downloading(0.42), u"Preparing on-device fallback… 42%"_s, false},
        {ModelState::failed(u"x"_s), u"Couldn't finish setting up the on-device fallback yet."_s, false},
        {ModelState::ready(), u"On-device fallback ready."_s, true},
    };
    for (const auto &c : cases) {
        view->model()->setLocalModelState(c.state);
        redraw();
        EXPECT_EQ(text->text(), c.text);
        EXPECT_EQ(footnote->text().startsWith(u"You can finish without OpenAI"_s), c.lock)
            << c.text.toStdString();
    }
}

TEST_F(OnboardingViewTest, WindowControllerBuildsOneWindowAndFinishesOnce)
{
    OnboardingWindowController controller;
    int finished = 0;
    // Counts finishes, to show the setup ends only once.
    controller.onDidFinish = [&] { ++finished; };

    controller.show();
    QPointer<OnboardingView> first = controller.window();
    ASSERT_TRUE(first);
    OnboardingView *view = first.data();
    const std::shared_ptr<OnboardingModel> model = view != nullptr ? view->model() : nullptr;
    ASSERT_TRUE(model);
    // The controller sizes the window at 520 × 640 and titles it.
    EXPECT_EQ(first->size(), QSize(520, 640));
    EXPECT_EQ(first->windowTitle(), u"Wendle · Setup"_s);
    // A different step in the model and in the settings would show if the second show rebuilt the
    // window.
    model->setStep(OnboardingStep::permissions);
    defaults->set(Settings::onboardingStep.key(), u"welcome"_s);
    controller.show();
    EXPECT_EQ(controller.window(), first.data());
    EXPECT_EQ(controller.window()->model(), model) << "no second model";
    EXPECT_EQ(model->step(), OnboardingStep::permissions) << "the open window keeps its step";
    // The one window is listed once among the top-level widgets.
    EXPECT_EQ(QApplication::topLevelWidgets().count(first.data()), 1);

    // By hand: forgotten and released, nothing written, no finish.
    first->close();
    // The controller forgets the window at once; the widget is deleted later, which the QPointer
    // turning null shows.
    EXPECT_EQ(controller.window(), nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return first.isNull(); }));
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(defaults->contains(Settings::onboardingCompleted.key()));

    // A show right after a close builds a new window at the stored step.
    controller.show();
    ASSERT_TRUE(controller.window());
    // A new window comes with a new model.
    EXPECT_NE(controller.window()->model(), model);

    // Finished with the on-device fallback.
    OnboardingModel &second = *controller.window()->model();
    second.setStep(OnboardingStep::apiKey);
    // A ready fallback on the key step makes the primary button finish.
    second.setLocalModelState(ModelState::ready());
    // Lets the queued redraw put the finish action on the button.
    QApplication::processEvents();
    QPointer<OnboardingView> finishing = controller.window();
    QTest::mouseClick(primaryButton(*finishing), Qt::LeftButton);
    // The finish callback runs once, the window is forgotten, completion is stored and the step
    // rewound.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_TRUE(defaults->boolValue(Settings::onboardingCompleted.key()));
    EXPECT_EQ(defaults->string(Settings::onboardingStep.key()), u"welcome"_s);
    ASSERT_TRUE(test::spinUntil([&] { return finishing.isNull(); }));
    // Deleting the window does not call the finish again.
    EXPECT_EQ(finished, 1);
}

TEST_F(OnboardingViewTest, ClosingTheWindowDuringTheSaveStillFinishes)
{
    // The draft check gets the 200; the save's own check is held.
    answers["sk-new"] = {ScriptedReply::json(200, "{}"), ScriptedReply::held(200)};
    defaults->set(Settings::onboardingStep.key(), u"apiKey"_s);
    OnboardingWindowController controller;
    int finished = 0;
    controller.onDidFinish = [&] { ++finished; };
    controller.show();
    // Lets the keyring read made at creation finish before typing.
    test::settleKeyring();
    QPointer<OnboardingView> window = controller.window();
    ASSERT_TRUE(window);
    QTest::keyClicks(child<QLineEdit>(*window, u"keyField"_s), u"sk-new"_s);
    finishDraftCheck(*window->model());
    // Redraws so the primary button becomes the enabled save.
    QApplication::processEvents();
    QTest::mouseClick(primaryButton(*window), Qt::LeftButton);
    ASSERT_TRUE(host.server.waitForRequests(2));
    // Closed while the save's check is held: the window goes, with no finish yet.
    window->close();
    ASSERT_TRUE(test::spinUntil([&] { return window.isNull(); }));
    EXPECT_EQ(finished, 0);

    host.server.releaseHeld();
    // Once the reply is released the save completes, and the finish still fires.
    ASSERT_TRUE(test::spinUntil([&] { return finished == 1; }));
    EXPECT_EQ(savedKey(), u"sk-new"_s);
    EXPECT_TRUE(defaults->boolValue(Settings::onboardingCompleted.key()))
        << "the save kept the model to the end";
}

// White titles on the accent's fill and the key field's placeholder on the raised surface read
// at 4.5 : 1 as they are drawn (the light accent under white reads at about 3 : 1).
TEST_F(OnboardingViewTest, WhiteTitlesAndThePlaceholderReadAsDrawn)
{
    // The button and the request have no parent, so the loop shows them as windows; the
    // placeholder is measured inside the shown key step.
    PrimaryButton primary;
    primary.configure(u"Get started"_s, true, {});
    QPushButton request(u"Turn On"_s);
    PermissionRow::styleSmallButton(&request, true);
    ApiKeyStep step({});
    OnboardingSnapshot entry = at(OnboardingStep::apiKey);
    entry.showsKeyEntry = true;
    // A snapshot with the entry open makes the step show the key field.
    step.display(entry);
    step.resize(440, 520);
    step.show();
    auto *fieldBox = child(step, u"keyFieldBox"_s);
    auto *field = child<QLineEdit>(step, u"keyField"_s);
    ASSERT_TRUE(fieldBox && field);
    ASSERT_FALSE(field->placeholderText().isEmpty());
    const struct {
        const char *name;
        QWidget *widget;
        QWidget *area;
    } cases[] = {
        {"the setup's primary button", &primary, &primary},
        {"a permission row's request", &request, &request},
        {"the key field's placeholder", fieldBox, field},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only parentless widgets are shown here; the field box sits inside the step already
        // shown.
        if (c.widget->isWindow())
            c.widget->show();
        test::drainEvents();
        // Drawn at twice the pixel density, so the measured area is scaled by two as well.
        QImage drawn(c.widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(2);
        drawn.fill(Qt::transparent);
        c.widget->render(&drawn);
        // The area's origin in the drawn widget, doubled along with its size: a field at (10, 20)
        // sized 300 × 30 covers (20, 40) sized 600 × 60.
        const QRect area(c.area->mapTo(c.widget, QPoint()) * 2, c.area->size() * 2);
        EXPECT_GE(test::inkContrast(drawn, area), 4.5);
    }
}

// The footer's buttons and the rows' show where the keyboard focus is: a ring that stands out
// from what it covers at 3 : 1.
TEST_F(OnboardingViewTest, ButtonsShowTheKeyboardFocus)
{
    defaults->set(Settings::onboardingStep.key(), u"permissions"_s);
    // Both grants are given, so the primary button is enabled when its focus ring is measured.
    grants.input = grants.access = true;
    auto view = makeView();
    auto *row = child<PermissionRow>(*view, u"accessibilityRow"_s);
    // Each button is paired with the colour it sits on; at least 100 pixels must change when it
    // takes focus.
    const std::pair<QWidget *, QColor> buttons[] = {
        {back(*view), Theme::background()},
        {primaryButton(*view), Theme::background()},
        {row->secondaryButton(), Theme::surface()},
    };
    for (const auto &[button, ground] : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_GE(test::pixelsChangedByFocus(button, ground), 100);
    }
}

TEST_F(OnboardingViewTest, BuildingBlocksLookAsTheirStateSays)
{
    PrimaryButton button;
    int pressed = 0;
    button.configure(u"Continue"_s, false, [&] { ++pressed; });
    button.show();
    // A disabled button ignores the click.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 0) << "a disabled button takes no click";
    button.configure(u"Continue"_s, true, [&] { ++pressed; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(button.sizeHint().height(), 34);
    const QImage enabled = button.grab().toImage();
    // A pixel three in from the left edge, halfway down, must have the accent's hue.
    EXPECT_NEAR(QColor(enabled.pixel(3, enabled.height() / 2)).hsvHueF(), Theme::accent().hsvHueF(), 0.01)
        << "the accent's hue";

    // The copy is 250 characters, 'word ' fifty times, so at 300 pixels wide it wraps to more than
    // two lines.
    StepHeader header(u"Step 2 · Microphone"_s, u"Let me hear you."_s,
                      QString(200, u'x').replace(u"xxxx"_s, u"word "_s));
    header.setFixedWidth(300);
    header.show();
    EXPECT_EQ(header.eyebrowLabel()->text(), u"Step 2 · Microphone"_s);
    EXPECT_EQ(header.eyebrowLabel()->font().capitalization(), QFont::AllUppercase);
    EXPECT_GT(header.copyText()->height(), 2 * QFontMetrics(header.copyText()->font()).height())
        << "long copy wraps";

    // The copy's lines are 2 points further apart than the font's own.
    StepHeader oneLine(u"e"_s, u"t"_s, u"one line"_s);
    StepHeader twoLines(u"e"_s, u"t"_s, u"first line\nsecond line"_s);
    const int one = oneLine.copyText()->heightForWidth(300);
    // One line is just the font's line spacing, give or take a pixel.
    EXPECT_NEAR(one, QFontMetrics(oneLine.copyText()->font()).lineSpacing(), 1)
        << "no space below the last line";
    // A second line adds another line plus 2 points: 18 for one line gives 38 for two.
    EXPECT_EQ(twoLines.copyText()->heightForWidth(300), 2 * one + 2);
}

} // namespace
} // namespace wendle
