#include "PermissionsStep.h"

#include "CardView.h"
#include "OnboardingStyle.h"
#include "PermissionRow.h"
#include "StepHeader.h"
#include "SymbolView.h"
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
    return u"You'll be sent to Settings. Come back here and the checks will update automatically.\n\n"
           "Keyboard access is given once, outside Wendle: run %1 in a terminal, then log out and back in."_s
               .arg(inputGroupCommand());
}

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

    const auto open = [this](QString link) {
        return [this, link] {
            if (actions_.openSettings)
                actions_.openSettings(link);
        };
    };
    inputMonitoring_ = new PermissionRow(
        u"Input Monitoring"_s, u"So fn-key presses reach Wendle before any app."_s, false,
        PermissionRow::Action{u"Continue"_s,
                              [this] { OnboardingActions::run(actions_.requestInputMonitoring); }},
        {u"Open Settings"_s, open(OnboardingLinks::inputMonitoring())}, this);
    inputMonitoring_->setObjectName(u"inputMonitoringRow"_s);
    accessibility_ = new PermissionRow(
        u"Accessibility"_s, u"So Wendle can paste at your cursor."_s, false,
        PermissionRow::Action{u"Continue"_s,
                              [this] { OnboardingActions::run(actions_.requestAccessibility); }},
        {u"Open Settings"_s, open(OnboardingLinks::accessibility())}, this);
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
    // The command is there to be copied.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hintRow->addWidget(text, 1);
    column->addWidget(hint);
    column->addStretch(1);
}

void PermissionsStep::display(const OnboardingSnapshot &snapshot)
{
    inputMonitoring_->setGranted(snapshot.inputMonitoringGranted);
    accessibility_->setGranted(snapshot.accessibilityGranted);
}

} // namespace wendle
