#pragma once

#include "OnboardingSnapshot.h"
#include "OnboardingStepView.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace wendle {

class BackButton;
class OnboardingModel;
class PrimaryButton;
class ProgressSegments;

// The onboarding's frame, 520 × 640: a header with one segment per step and the counter, the
// current step, and a footer with "Back" and the one primary button whose title, state and
// action follow the step and the model. While shown it re-reads the grants and the fallback
// model's state every 0.4 s.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    enum class PrimaryAction {
        getStarted,
        advance,
        saveKeyAndFinish,
        finish,
        retryLocalSetup,
        none
    };
    struct Primary {
        QString title;
        bool enabled = false;
        PrimaryAction action = PrimaryAction::none;
        friend bool operator==(const Primary &, const Primary &) = default;
    };

    static constexpr int width = 520;
    static constexpr int height = 640;
    static constexpr std::chrono::milliseconds pollInterval{400};

    // Follows model; onFinish runs once the last step is finished.
    OnboardingView(std::shared_ptr<OnboardingModel> model, std::function<void()> onFinish,
                   QWidget *parent = nullptr);
    // A still picture of the snapshot, for review: no model, no poll, the buttons do nothing.
    explicit OnboardingView(const OnboardingSnapshot &still, QWidget *parent = nullptr);
    ~OnboardingView() override;

    const std::shared_ptr<OnboardingModel> &model() const { return model_; }

    // The footer's primary button for a situation.
    static Primary primary(const OnboardingSnapshot &snapshot);
    static QString apiKeyPrimaryTitle(const OnboardingSnapshot &snapshot);
    static bool apiKeyPrimaryEnabled(const OnboardingSnapshot &snapshot);
    // "Step N of 4"; the total stays 4.
    static QString counterText(OnboardingStep step);

    // Opens the settings panel a link names; a text that is no link of ours opens nothing.
    static void openSystemSettings(const QString &link);
    // Whether the link names a settings panel this desktop has.
    static bool canOpenSystemSettings(const QString &link);

    void tick();
    void getStarted();
    void advance();
    void goBack();
    void apiKeyPrimaryAction();

    bool isPolling() const;
    OnboardingStepView *stepView() const { return stepView_; }

Q_SIGNALS:
    // The window is closing (by hand or after finishing).
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void display(const OnboardingSnapshot &snapshot);
    OnboardingActions actions();
    void runPrimary();
    void finish();

    std::shared_ptr<OnboardingModel> model_;
    std::function<void()> onFinish_;
    ProgressSegments *segments_ = nullptr;
    QLabel *counter_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    OnboardingStepView *stepView_ = nullptr;
    std::optional<OnboardingStep> shownStep_;
    BackButton *back_ = nullptr;
    PrimaryButton *primary_ = nullptr;
    QTimer *poll_ = nullptr;
};

// One capsule per step; the current one is wide and accent-coloured, and a step change slides
// widths and colours over the shared ease.
class ProgressSegments : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSegments(QWidget *parent = nullptr);

    void setCurrent(int index, bool animated);
    int current() const { return current_; }
    // The width of each segment at the animation's present point.
    double segmentWidth(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int current_ = 0;
    int previous_ = 0;
    double progress_ = 1;
    QVariantAnimation *animation_;
};

} // namespace wendle
