/*
 * Builds step 2: the header, a stacked mark and a PermissionRow. The mark shows page 0 while
 * waiting, pulsing rings around the microphone, and page 1 once granted, a green check. The
 * constructor adds an "Open Settings" action only when the actions offer the microphone settings
 * page. display maps micStatus and micMissing onto the mark's page, the row's granted state, its
 * description and its primary action.
 */
#include "MicrophoneStep.h"

#include "OnboardingStyle.h"
#include "PermissionRow.h"
#include "StepHeader.h"
#include "SymbolView.h"
#include "WelcomeStep.h"
#include "status/Colors.h"

#include "status/PulseRingPair.h"
#include "status/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

using namespace OnboardingStyle;
using Colors::withOpacity;

namespace {

// The granted mark: a soft green disc behind a bold check.
class GrantedDisc : public QWidget {
public:
    explicit GrantedDisc(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Theme::green(), 0.2));
        painter.drawEllipse(QRectF(rect()));
        // A 28-point check at (22, 22) leaves 22 points on each side, which centres it in the
        // 72-point disc.
        SymbolView::paint(painter, QRectF(22, 22, 28, 28), SymbolView::Symbol::checkmark, Theme::green(),
                          true);
    }
};

// Puts the content at the centre of a fixed 120-point box, inside the 138-point mark.
QWidget *centred(QWidget *parent, QWidget *content)
{
    auto *box = new QWidget(parent);
    box->setFixedSize(120, 120);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(content, 0, 0, Qt::AlignCenter);
    return box;
}

} // namespace

MicrophoneStep::MicrophoneStep(OnboardingActions actions, QWidget *parent)
    : OnboardingStepView(parent)
    , actions_(std::move(actions))
    , mark_(new QStackedWidget(this))
{
    setObjectName(u"microphoneStep"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(
        new StepHeader(u"Step 2 · Microphone"_s, u"Let me hear you."_s,
                       u"Wendle captures audio locally while you hold the key. Nothing is uploaded "
                       "until you release."_s,
                       this));
    column->addStretch(1);

    // Waiting: pulsing rings around the microphone; granted: the green check.
    auto *waiting = new QWidget(mark_);
    auto *stack = new QGridLayout(waiting);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *rings = new PulseRingPair(withOpacity(Theme::accent(), 0.4), 1.5, 2.0, waiting);
    rings->setContentsMargins(9, 9, 9, 9);
    stack->addWidget(rings, 0, 0);
    stack->addWidget(new SymbolView(SymbolView::Symbol::micFill, 28, Theme::accent(), false, waiting), 0, 0,
                     Qt::AlignCenter);
    waiting->setObjectName(u"microphoneWaiting"_s);
    // The disc has no parent when made; the box's layout reparents it when adding it.
    auto *granted = centred(mark_, new GrantedDisc(nullptr));
    granted->setObjectName(u"microphoneGranted"_s);
    mark_->setObjectName(u"microphoneMark"_s);
    mark_->addWidget(waiting);
    mark_->addWidget(granted);
    // Both pages are fixed at 138 points, so switching pages never moves the row below.
    mark_->setFixedSize(138, 138);
    auto *markRow = new QHBoxLayout();
    markRow->addStretch(1);
    markRow->addWidget(mark_);
    markRow->addStretch(1);
    column->addLayout(markRow);
    column->addStretch(1);

    // With no settings page offered, the row gets no secondary action at all.
    std::optional<PermissionRow::Action> openSettings;
    if (actions_.offersSettings(OnboardingLinks::microphone()))
        openSettings = PermissionRow::Action{u"Open Settings"_s, [this] {
                                                 if (actions_.openSettings)
                                                     actions_.openSettings(OnboardingLinks::microphone());
                                             }};
    // Created not granted and without a primary action; display sets both from each snapshot.
    row_ = new PermissionRow(u"Microphone access"_s, description(), false, std::nullopt,
                             std::move(openSettings), this);
    row_->setObjectName(u"microphoneRow"_s);
    column->addWidget(row_);
}

void MicrophoneStep::display(const OnboardingSnapshot &snapshot)
{
    using Status = MicrophonePermission::Status;
    const bool granted = snapshot.micStatus == Status::granted;
    // The page indices follow the order of the addWidget calls above: waiting first, granted
    // second.
    mark_->setCurrentIndex(granted ? 1 : 0);
    row_->setGranted(granted);
    // Where nothing can be asked for, the row says what is missing instead of offering a
    // request that would change nothing.
    const bool missing = !granted && !snapshot.micMissing.isEmpty();
    row_->setDescription(missing ? snapshot.micMissing : description());
    // "Continue" appears only while nothing has been decided yet. A denied status gets no request,
    // and neither does an environment that reports something missing. For example, denied with
    // micMissing empty shows description() and no primary action.
    if (snapshot.micStatus == Status::undetermined && !missing)
        row_->setPrimaryAction(PermissionRow::Action{
            u"Continue"_s, [this] { OnboardingActions::run(actions_.requestMicrophone); }});
    else
        row_->setPrimaryAction(std::nullopt);
}

} // namespace wendle
