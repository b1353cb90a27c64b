/*
 * Frames the onboarding window: progress segments and a step counter on top, one step view in the
 * middle, and back and primary buttons in the footer. The model-backed view repaints from a fresh
 * snapshot whenever a value the snapshot reads changes, and it polls the grants and the fallback
 * model while it is shown. The still view paints one snapshot and has no model, so every handler
 * returns at once. Static rules pick the primary button's title, state and action from a snapshot
 * alone, and a click checks them again against the model.
 */
#include "OnboardingView.h"

#include "ApiKeyStep.h"
#include "MicrophoneStep.h"
#include "OnboardingModel.h"
#include "OnboardingStyle.h"
#include "PermissionsStep.h"
#include "PrimaryButton.h"
#include "WelcomeStep.h"
#include "core/SettingsOpener.h"
#include "core/SystemGrants.h"
#include "status/Colors.h"

#include "core/Observation.h"
#include "core/Task.h"
#include "engine/DictationManager.h"
#include "status/Theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace wendle {

using namespace OnboardingStyle;
using Colors::withOpacity;
using KeyCase = OnboardingKeyValidationState::Case;
using ModelCase = ModelManager::State::Case;

namespace {

// Every step in the order allCases gives; the counter, the segments, advance and goBack all use
// this order.
constexpr auto steps = allCases<OnboardingStep>();

// A step that is not in the list maps to index 0, the first step.
int indexOf(OnboardingStep step)
{
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i] == step)
            return int(i);
    return 0;
}

// A check of either key, the saved one or the typed one, puts the footer on hold.
bool keyCheckRunning(const OnboardingSnapshot &s)
{
    return s.storedKeyState.is(KeyCase::checking) || s.draftKeyState.is(KeyCase::checking);
}

// A saved key counts only once its check has passed and while no replacement entry is open.
bool usableSavedKey(const OnboardingSnapshot &s)
{
    return s.hasStoredKey && s.storedKeyState.is(KeyCase::valid) && !s.showsKeyEntry;
}

// Typed text comes first, then the saved key, then the fallback model. With both a typed key and a
// valid saved key, the result is saveKeyAndFinish; a fallback still downloading or preparing gives
// none.
OnboardingView::PrimaryAction apiKeyAction(const OnboardingSnapshot &s)
{
    using A = OnboardingView::PrimaryAction;
    if (s.hasDraftKey())
        return A::saveKeyAndFinish;
    if (usableSavedKey(s))
        return A::finish;
    if (s.localModelState.stateCase() == ModelCase::failed)
        return A::retryLocalSetup;
    if (s.localModelState.stateCase() == ModelCase::ready)
        return A::finish;
    return A::none;
}

} // namespace

// --- Rules of the footer ---------------------------------------------------------------------

QString OnboardingView::apiKeyPrimaryTitle(const OnboardingSnapshot &s)
{
    // Keeps apiKeyAction's order, with a running check put before everything; the last title
    // covers every fallback state that is neither failed nor ready.
    if (keyCheckRunning(s))
        return u"Checking key…"_s;
    if (s.hasDraftKey())
        return u"Save key & finish"_s;
    if (usableSavedKey(s))
        return u"Use OpenAI & finish"_s;
    if (s.localModelState.stateCase() == ModelCase::failed)
        return u"Retry local setup"_s;
    if (s.localModelState.stateCase() == ModelCase::ready)
        return u"Finish with on-device fallback"_s;
    return u"Preparing on-device fallback…"_s;
}

bool OnboardingView::apiKeyPrimaryEnabled(const OnboardingSnapshot &s)
{
    if (keyCheckRunning(s))
        return false;
    // Typed text decides on its own: if the entry is closed or its check is not yet valid, the
    // button is off rather than falling back to the saved key.
    if (s.hasDraftKey())
        return s.showsKeyEntry && s.draftKeyState.is(KeyCase::valid);
    if (usableSavedKey(s))
        return true;
    const ModelCase local = s.localModelState.stateCase();
    return local == ModelCase::ready || local == ModelCase::failed;
}

// On the API key step a disabled button is paired with none, so a disabled footer can never run an
// action.
OnboardingView::Primary OnboardingView::primary(const OnboardingSnapshot &s)
{
    switch (s.step) {
    case OnboardingStep::welcome:
        return {u"Get started"_s, true, PrimaryAction::getStarted};
    case OnboardingStep::microphone:
        return {u"Continue"_s, s.micStatus == MicrophonePermission::Status::granted, PrimaryAction::advance};
    case OnboardingStep::permissions:
        return {u"Continue"_s, s.inputMonitoringGranted && s.accessibilityGranted, PrimaryAction::advance};
    case OnboardingStep::apiKey: {
        const bool enabled = apiKeyPrimaryEnabled(s);
        return {apiKeyPrimaryTitle(s), enabled, enabled ? apiKeyAction(s) : PrimaryAction::none};
    }
    }
    return {};
}

QString OnboardingView::counterText(OnboardingStep step)
{
    // The first step, at index 0, reads "Step 1 of 4".
    return u"Step %1 of 4"_s.arg(indexOf(step) + 1);
}

namespace {

// Parses strictly and accepts only the wendle-settings scheme. The path is what follows the colon,
// so "wendle-settings:input-monitoring" gives "input-monitoring"; any other link or path gives
// nullopt.
std::optional<SettingsOpener::Panel> panelOf(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"wendle-settings"_s)
        return std::nullopt;
    const QString panel = url.path();
    if (panel == u"microphone"_s)
        return SettingsOpener::Panel::microphone;
    if (panel == u"input-monitoring"_s)
        return SettingsOpener::Panel::inputMonitoring;
    if (panel == u"accessibility"_s)
        return SettingsOpener::Panel::accessibility;
    return std::nullopt;
}

} // namespace

void OnboardingView::openSystemSettings(const QString &link)
{
    if (const auto panel = panelOf(link))
        SettingsOpener::shared().open(*panel);
}

bool OnboardingView::canOpenSystemSettings(const QString &link)
{
    const auto panel = panelOf(link);
    return panel && SettingsOpener::shared().canOpen(*panel);
}

// --- The frame -------------------------------------------------------------------------------

OnboardingView::OnboardingView(std::shared_ptr<OnboardingModel> model, std::function<void()> onFinish,
                               QWidget *parent)
    : QWidget(parent)
    , model_(std::move(model))
    , onFinish_(std::move(onFinish))
{
    // build comes first because display needs the header, the content layout and the buttons it
    // creates.
    build();
    poll_ = new QTimer(this);
    poll_->setObjectName(QStringLiteral("statusPoll"));
    poll_->setTimerType(Qt::PreciseTimer);
    // The timer is only created here; showEvent starts it and hideEvent stops it, so polling runs
    // only while the window is shown.
    poll_->setInterval(pollInterval);
    connect(poll_, &QTimer::timeout, this, &OnboardingView::tick);
    display(OnboardingSnapshot::of(*model_));
    // The first callback builds a snapshot only to read its values and discards the result; the
    // second repaints from a fresh snapshot when any of those values changes.
    followObservation(
        this, [this] { (void)OnboardingSnapshot::of(*model_); },
        [this] { display(OnboardingSnapshot::of(*model_)); });
}

OnboardingView::OnboardingView(const OnboardingSnapshot &still, QWidget *parent)
    : QWidget(parent)
{
    // Has no model and no poll timer: actions() gives the steps empty actions, and every handler
    // that needs the model returns at once.
    build();
    display(still);
}

OnboardingView::~OnboardingView() = default;

void OnboardingView::build()
{
    setObjectName(u"onboardingView"_s);
    setFixedSize(width, height);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::background());
    colours.setColor(QPalette::WindowText, Theme::textPrimary());
    colours.setColor(QPalette::Text, Theme::textPrimary());
    colours.setColor(QPalette::Base, Theme::surfaceRaised());
    colours.setColor(QPalette::Highlight, withOpacity(Theme::accent(), 0.5));
    setPalette(colours);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QVBoxLayout();
    header->setContentsMargins(40, 24, 40, 0);
    header->setSpacing(10);
    segments_ = new ProgressSegments(this);
    segments_->setObjectName(u"progressSegments"_s);
    counter_ = label(QString(), capitals(systemFont(11, QFont::DemiBold), 0.5), Theme::textTertiary(), this);
    counter_->setObjectName(u"stepCounter"_s);
    header->addWidget(segments_, 0, Qt::AlignHCenter);
    header->addWidget(counter_, 0, Qt::AlignHCenter);
    column->addLayout(header);

    content_ = new QVBoxLayout();
    content_->setContentsMargins(40, 18, 40, 32);
    column->addLayout(content_, 1);

    auto *footer = new QHBoxLayout();
    footer->setContentsMargins(20, 14, 20, 14);
    footer->setSpacing(12);
    back_ = new BackButton(this);
    back_->setObjectName(u"backButton"_s);
    back_->setAccessibleDescription(u"Goes to the previous step"_s);
    connect(back_, &QAbstractButton::clicked, this, &OnboardingView::goBack);
    primary_ = new PrimaryButton(this);
    primary_->setObjectName(u"primaryButton"_s);
    footer->addStretch(1);
    footer->addWidget(back_);
    footer->addWidget(primary_);
    footer->addStretch(1);
    column->addLayout(footer);
}

OnboardingActions OnboardingView::actions()
{
    // With no model, every action stays unset; run then does nothing, and offersSettings offers
    // every panel.
    if (!model_)
        return {};
    // Each action holds the model, not this view: a request may outlive the window.
    const std::shared_ptr<OnboardingModel> model = model_;
    OnboardingActions a;
    a.requestMicrophone = [model] {
        // requestMicrophoneAccess awaits the prompt and then re-reads the grants, so it runs as a
        // task; the captured model stays alive until the task ends.
        spawnTask([model](CancellationToken) -> QCoro::Task<void> {
            auto request = model->requestMicrophoneAccess();
            co_await std::move(request);
        });
    };
    a.requestInputMonitoring = [model] {
        // These requests are plain calls: the refresh right after reads what is known now, and the
        // poll picks up an answer given later.
        SystemGrants::shared().requestInputMonitoring();
        model->refreshPermissions();
    };
    a.requestAccessibility = [model] {
        SystemGrants::shared().requestAccessibility();
        model->refreshPermissions();
    };
    a.openSettings = &OnboardingView::openSystemSettings;
    a.canOpenSettings = &OnboardingView::canOpenSystemSettings;
    a.setKeyInput = [model](const QString &text) {
        // Identical text does nothing; otherwise apiKeyInputDidChange would cancel the running
        // check and start a new one with a fresh number.
        if (text == model->apiKeyInput())
            return;
        model->setApiKeyInput(text);
        model->apiKeyInputDidChange();
    };
    a.useDifferentKey = [model] {
        // The entry opens before the text is cleared because apiKeyInputDidChange does nothing
        // while the entry is closed; the change then moves draftCheck_ on, which drops any earlier
        // result.
        model->setShowsKeyEntry(true);
        model->setDraftKeyState(OnboardingKeyValidationState::idle());
        if (!model->apiKeyInput().isEmpty()) {
            model->setApiKeyInput(QString());
            model->apiKeyInputDidChange();
        }
    };
    a.keepSavedKey = [model] {
        model->setShowsKeyEntry(false);
        model->setDraftKeyState(OnboardingKeyValidationState::idle());
        // The text is cleared without apiKeyInputDidChange: with the entry closed,
        // isCurrentDraftCheck rejects any check still running.
        model->setApiKeyInput(QString());
    };
    a.clearSavedKey = [model] { model->clearStoredKey(); };
    return a;
}

void OnboardingView::display(const OnboardingSnapshot &s)
{
    const int index = indexOf(s.step);
    // The first display does not animate, because no step has been shown before it.
    segments_->setCurrent(index, shownStep_.has_value());
    counter_->setText(counterText(s.step));
    counter_->setAccessibleName(counter_->text());

    // The step view is rebuilt only when the step changes. The old view is removed from the
    // layout, hidden at once and deleted once control returns to the event loop; the new one gets
    // fresh actions.
    if (shownStep_ != s.step) {
        if (stepView_) {
            content_->removeWidget(stepView_);
            stepView_->hide();
            stepView_->deleteLater();
        }
        switch (s.step) {
        case OnboardingStep::welcome:
            stepView_ = new WelcomeStep(this);
            break;
        case OnboardingStep::microphone:
            stepView_ = new MicrophoneStep(actions(), this);
            break;
        case OnboardingStep::permissions:
            stepView_ = new PermissionsStep(actions(), this);
            break;
        case OnboardingStep::apiKey:
            stepView_ = new ApiKeyStep(actions(), this);
            break;
        }
        content_->addWidget(stepView_);
        shownStep_ = s.step;
    }
    stepView_->display(s);

    back_->setVisible(s.step != OnboardingStep::welcome);
    const Primary p = primary(s);
    // The click runs runPrimary, which judges the model anew rather than trusting p.
    primary_->configure(p.title, p.enabled, [this] { runPrimary(); });
    // The steps' own rows have buttons titled "Continue" too: the footer's says where it leads.
    primary_->setAccessibleDescription(s.step == OnboardingStep::apiKey ? u"Finishes the setup"_s
                                                                        : u"Goes to the next step"_s);
}

void OnboardingView::runPrimary()
{
    if (!model_)
        return;
    // The action is chosen from the model as it is now, not as it was last drawn.
    const Primary p = primary(OnboardingSnapshot::of(*model_));
    // A button drawn enabled may be stale, for example if a key check started after the last
    // paint; in that case nothing runs.
    if (!p.enabled)
        return;
    switch (p.action) {
    case PrimaryAction::getStarted:
        getStarted();
        break;
    case PrimaryAction::advance:
        advance();
        break;
    case PrimaryAction::saveKeyAndFinish:
    case PrimaryAction::finish:
    case PrimaryAction::retryLocalSetup:
        apiKeyPrimaryAction();
        break;
    case PrimaryAction::none:
        break;
    }
}

void OnboardingView::tick()
{
    if (!model_)
        return;
    // Each tick re-reads the grants, whose accessibility answer arrives later, and the base
    // model's state, whose percent changes during a download.
    model_->refreshPermissions();
    model_->setLocalModelState(OnboardingModel::baseModelState());
}

void OnboardingView::getStarted()
{
    if (!model_)
        return;
    // Leaving welcome starts the fallback's preparation, as the model's constructor does for any
    // other stored step; the state is set before the step changes.
    DictationManager::prepareLocalFallback();
    model_->setLocalModelState(OnboardingModel::baseModelState());
    model_->setStep(OnboardingStep::microphone);
}

void OnboardingView::advance()
{
    if (!model_)
        return;
    const int index = indexOf(model_->step());
    if (index + 1 < int(steps.size()))
        model_->setStep(steps[std::size_t(index + 1)]);
}

void OnboardingView::goBack()
{
    if (!model_)
        return;
    const int index = indexOf(model_->step());
    if (index > 0)
        model_->setStep(steps[std::size_t(index - 1)]);
}

void OnboardingView::apiKeyPrimaryAction()
{
    if (!model_)
        return;
    const OnboardingSnapshot s = OnboardingSnapshot::of(*model_);
    // The action is chosen again from a fresh snapshot; runPrimary has already refused a disabled
    // button.
    switch (apiKeyAction(s)) {
    case PrimaryAction::saveKeyAndFinish:
        // The task holds the model and the finishing callback, so closing the window while the
        // key is saved neither stops the save nor loses its outcome; the application ends it
        // when it quits.
        applicationTasks().spawn(
            [model = model_, onFinish = onFinish_](CancellationToken token) -> QCoro::Task<void> {
                auto save = model->saveDraftKey(token);
                const bool saved = co_await std::move(save);
                // A failed save leaves its reason in the draft state and a cancelled one leaves
                // nothing; markCompleted and onFinish run only after a successful save.
                if (!saved)
                    co_return;
                model->markCompleted();
                if (onFinish)
                    onFinish();
            });
        break;
    case PrimaryAction::finish:
        model_->markCompleted();
        finish();
        break;
    case PrimaryAction::retryLocalSetup:
        model_->retryLocalSetup();
        break;
    default:
        break;
    }
}

void OnboardingView::finish()
{
    // A copy: finishing closes and releases this view.
    if (auto onFinish = onFinish_)
        onFinish();
}

bool OnboardingView::isPolling() const
{
    return poll_ && poll_->isActive();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (poll_)
        poll_->start();
}

void OnboardingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (poll_)
        poll_->stop();
}

void OnboardingView::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // closed is emitted only when the close is accepted.
    if (event->isAccepted())
        Q_EMIT closed();
}

// --- Segments --------------------------------------------------------------------------------

namespace {
// The current step's segment is wide and every other is narrow; with four steps the bar is 28 +
// 3×14 + 3×8 = 94 pixels.
constexpr double segmentHeight = 6;
constexpr double segmentGap = 8;
constexpr double wideSegment = 28;
constexpr double narrowSegment = 14;
} // namespace

ProgressSegments::ProgressSegments(QWidget *parent)
    : QWidget(parent)
    , animation_(new QVariantAnimation(this))
{
    const auto &ease = Theme::ease();
    // The animation runs a value from 0 to 1 along the theme's easing; each value becomes
    // progress_ and triggers a repaint.
    animation_->setEasingCurve(ease.curve);
    animation_->setDuration(int(ease.duration.count()));
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        progress_ = value.toDouble();
        update();
    });
    // While two segments trade widths, one shrinks by exactly what the other grows, so the bar
    // keeps sizeHint's width.
    setFixedSize(sizeHint());
    setAccessibleName(u"Progress"_s);
}

QSize ProgressSegments::sizeHint() const
{
    const double total =
        wideSegment + narrowSegment * double(steps.size() - 1) + segmentGap * double(steps.size() - 1);
    return {int(std::ceil(total)), int(segmentHeight)};
}

void ProgressSegments::setCurrent(int index, bool animated)
{
    if (index == current_)
        return;
    previous_ = current_;
    current_ = index;
    // A running animation is stopped and restarted from 0; without animation, progress jumps
    // straight to 1, the end state.
    animation_->stop();
    if (animated) {
        progress_ = 0;
        animation_->start();
    } else {
        progress_ = 1;
    }
    update();
}

double ProgressSegments::segmentWidth(int index) const
{
    // Widths blend from the old layout to the new one: at progress 0.5 both the previous and the
    // current segment are 21 wide, halfway between 28 and 14.
    const double from = index == previous_ ? wideSegment : narrowSegment;
    const double to = index == current_ ? wideSegment : narrowSegment;
    return from + (to - from) * progress_;
}

void ProgressSegments::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor idle = withOpacity(Theme::textPrimary(), 0.14);
    double x = 0;
    for (int i = 0; i < int(steps.size()); ++i) {
        const double w = segmentWidth(i);
        // The current segment gains accent as progress rises and the previous one loses it, so at
        // 0.25 they weigh 0.25 and 0.75; the guard stops a segment that is both from counting
        // twice.
        const double weight =
            (i == current_ ? progress_ : 0) + (i == previous_ && previous_ != current_ ? 1 - progress_ : 0);
        QColor colour = idle;
        const QColor accent = Theme::accent();
        // Each channel, alpha included, blends separately from the faint idle colour to the accent
        // by that weight.
        colour.setRgbF(float(idle.redF() + (accent.redF() - idle.redF()) * weight),
                       float(idle.greenF() + (accent.greenF() - idle.greenF()) * weight),
                       float(idle.blueF() + (accent.blueF() - idle.blueF()) * weight),
                       float(idle.alphaF() + (accent.alphaF() - idle.alphaF()) * weight));
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(x, 0, w, segmentHeight), segmentHeight / 2, segmentHeight / 2);
        x += w + segmentGap;
    }
}

} // namespace wendle
