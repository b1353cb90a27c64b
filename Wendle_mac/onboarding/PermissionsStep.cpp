/*
 * Builds the third onboarding step: a header, a keyboard-access row, an accessibility row and a
 * warning hint card. Keyboard access cannot be granted from here, so that row's only button copies
 * the input-group command, which the row also shows whole in a selectable box. The accessibility
 * row requests access through actions_.requestAccessibility and gets a settings button only when
 * actions_.offersSettings accepts the link. Both rows start ungranted. display then sets their
 * marks from each snapshot and drops the Turn On button once accessibility is granted.
 */
#include "PermissionsStep.h"

#include "CardView.h"
#include "OnboardingStyle.h"
#include "PermissionRow.h"
#include "StepHeader.h"
#include "SymbolView.h"
#include "core/Pasteboard.h"
#include "status/Colors.h"

#include "status/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

using namespace OnboardingStyle;
using Colors::withOpacity;

QString PermissionsStep::hintText()
{
    return u"Keyboard access is given once, outside Wendle: run the command above in a terminal, then "
           "log out and back in. Come back here and the checks will update automatically."_s;
}

// The button lambdas capture this and read actions_ only when clicked. The rows are children of
// this step, so they go away with it.
PermissionsStep::PermissionsStep(OnboardingActions actions, QWidget *parent)
    : OnboardingStepView(parent)
    , actions_(std::move(actions))
{
    setObjectName(u"permissionsStep"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(
        new StepHeader(u"Step 3 · System access"_s, u"Two more permissions."_s,
                       u"Linux separates the right to listen for your hotkey from the right to paste "
                       "at your cursor. Wendle needs both."_s,
                       this));

    // Nothing here can give keyboard access: the row shows the one command that does, whole and
    // selectable, and copies it.
    inputMonitoring_ =
        new PermissionRow(u"Keyboard access"_s, u"So fn-key presses reach Wendle before any app."_s, false,
                          PermissionRow::Action{u"Copy Command"_s,
                                                [] { Pasteboard::general().writeText(inputGroupCommand()); }},
                          std::nullopt, this);
    inputMonitoring_->setObjectName(u"inputMonitoringRow"_s);
    // The box is created under the row, which setDetail reparents to anyway, and it is placed
    // between the row's texts and its buttons.
    auto *command =
        new CardView(withOpacity(Theme::textPrimary(), 0.06), Theme::hairline(), 6, inputMonitoring_);
    command->setObjectName(u"inputGroupCommandBox"_s);
    auto *commandRow = new QHBoxLayout(command);
    commandRow->setContentsMargins(10, 6, 10, 6);
    QLabel *commandText =
        label(inputGroupCommand(), systemFont(12, QFont::Medium, true), Theme::textPrimary(), command);
    commandText->setObjectName(u"inputGroupCommand"_s);
    commandText->setAccessibleName(u"Command: "_s + inputGroupCommand());
    // Strong focus lets keyboard users tab into the command and select it, and the I-beam cursor
    // shows it as text.
    commandText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    commandText->setFocusPolicy(Qt::StrongFocus);
    commandText->setCursor(Qt::IBeamCursor);
    commandRow->addWidget(commandText);
    commandRow->addStretch(1);
    inputMonitoring_->setDetail(command);

    // Switching the session's accessibility on is what gives it; the desktop's settings panel
    // is offered where there is one.
    std::optional<PermissionRow::Action> accessibilitySettings;
    if (actions_.offersSettings(OnboardingLinks::accessibility()))
        accessibilitySettings =
            PermissionRow::Action{u"Open Settings"_s, [this] {
                                      // openSettings is optional and is checked at click time, not
                                      // when the button is built.
                                      if (actions_.openSettings)
                                          actions_.openSettings(OnboardingLinks::accessibility());
                                  }};
    accessibility_ = new PermissionRow(u"Accessibility"_s, u"So Wendle can paste at your cursor."_s, false,
                                       turnOn(), std::move(accessibilitySettings), this);
    accessibility_->setObjectName(u"accessibilityRow"_s);
    column->addWidget(inputMonitoring_);
    column->addWidget(accessibility_);

    auto *hint =
        new CardView(withOpacity(Theme::warning(), 0.08), withOpacity(Theme::warning(), 0.25), 8, this);
    hint->setObjectName(u"settingsHint"_s);
    auto *hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(12, 12, 12, 12);
    hintRow->setSpacing(10);
    hintRow->addWidget(
        new SymbolView(SymbolView::Symbol::exclamationTriangleFill, 13, Theme::warning(), false, hint), 0,
        Qt::AlignTop);
    QLabel *text = label(hintText(), systemFont(12, QFont::DemiBold), Theme::textSecondary(), hint);
    text->setObjectName(u"settingsHintText"_s);
    text->setWordWrap(true);
    hintRow->addWidget(text, 1);
    column->addWidget(hint);
    column->addStretch(1);
}

std::optional<PermissionRow::Action> PermissionsStep::turnOn()
{
    // A new Action is built on each call, because setPrimaryAction takes its run by move.
    return PermissionRow::Action{u"Turn On"_s,
                                 [this] { OnboardingActions::run(actions_.requestAccessibility); }};
}

void PermissionsStep::display(const OnboardingSnapshot &snapshot)
{
    // setGranted only repaints the mark, so passing an unchanged state again costs nothing.
    inputMonitoring_->setGranted(snapshot.inputMonitoringGranted);
    accessibility_->setGranted(snapshot.accessibilityGranted);
    // Once on, turning it on again would change nothing.
    accessibility_->setPrimaryAction(snapshot.accessibilityGranted ? std::nullopt : turnOn());
}

} // namespace wendle
