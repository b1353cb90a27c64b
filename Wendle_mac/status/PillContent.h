#pragma once

#include "PillDisplayState.h"

#include "core/Task.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace wendle {

class VisualEffectView;

// The pill for one display state: a 28-point capsule on the heads-up backdrop holding the
// state's mark, title and trailing texts, with a hairline, a glow of the state's colour and a
// shadow. The widget keeps a transparent margin around the capsule, where the glow and the
// shadow spread. It paints the state it was made with and nothing else; the recording clock
// and the transcribing seconds tick on their own, anchored at the state's start, and change
// only their own text. Takes no input.
class PillContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int capsuleHeight = 28;
    static constexpr int leadingInset = 11;
    static constexpr int trailingInset = 12;
    // Room around the capsule for the shadow and the glow.
    static constexpr int margin = 14;
    static constexpr std::chrono::milliseconds recordingTick{100};
    static constexpr std::chrono::milliseconds transcribingTick{250};

    // maxCapsuleWidth, when given, caps the capsule: the error message is elided to fit.
    explicit PillContent(PillDisplayState state, std::optional<int> maxCapsuleWidth = std::nullopt,
                         QWidget *parent = nullptr);
    ~PillContent() override;

    const PillDisplayState &state() const { return state_; }
    // The capsule, in this widget's coordinates, as the row lays it out.
    QRect capsuleRect() const;
    // The capsule as drawn now: narrower or wider than capsuleRect() while a change of case
    // springs it from the previous pill's width.
    QRectF shownCapsuleRect() const;
    // A change-of-case spring under way: the width it springs from and how far it has run.
    struct ChangeSpring {
        int fromWidth = 0;
        std::chrono::milliseconds elapsed{0};
    };
    // Springs the capsule from the width the pill had before a change of case; a spring taken
    // over from the content this one replaces goes on from where it stood.
    void animateChangeFrom(int previousCapsuleWidth, std::chrono::milliseconds alreadyRun = {});
    bool isAnimatingChange() const;
    std::optional<ChangeSpring> changeSpring() const;
    // The items of the row, leading mark first, in the order they stand.
    QList<QWidget *> rowItems() const;
    int rowSpacing() const;
    // The label of the running clock, or nullptr when the state has none.
    QLabel *clockLabel() const { return clock_; }
    bool clockRunning() const { return clockTask_.isValid() && !clockTask_.isFinished(); }
    // The state is no longer shown: the clock stops, so a hidden pill wakes nothing up.
    void stopClock();

    QSize sizeHint() const override;
    // The pill as it is now, margin included, on a transparent image.
    QImage renderedImage(qreal devicePixelRatio);

    static QColor stateColor(PillDisplayState::Case kind);
    // "m:ss" of whole seconds; minutes are not wrapped into hours.
    static QString formatElapsed(qint64 seconds);
    // The recording clock at now: whole seconds since startedAt, 0:00 before it.
    static QString recordingTimerText(const QDateTime &startedAt, const QDateTime &now);
    // The transcribing seconds at now: nothing up to 3 s, then whole seconds rounded as C's
    // printf rounds them.
    static QString transcribingElapsedText(const QDateTime &startedAt, const QDateTime &now);

Q_SIGNALS:
    // The capsule changed width: the clock's text grew or shrank.
    void idealSizeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Overlay;
    QLabel *addText(const QString &text, const QFont &font, const QColor &color);
    void startClock(std::chrono::milliseconds interval, QDateTime startedAt,
                    QString (*text)(const QDateTime &, const QDateTime &));
    void setClockText(const QString &text);
    void layoutRow();
    void applyShownCapsule();
    void renderDecorations();

    PillDisplayState state_;
    int spacing_ = 7;
    int capsuleWidth_ = 0;
    VisualEffectView *backdrop_ = nullptr;
    Overlay *overlay_ = nullptr;
    QList<QWidget *> items_;
    QLabel *clock_ = nullptr;
    OwnedTask clockTask_;
    QImage shadow_;
    QImage glow_;
    double decoratedWidth_ = 0;
    std::optional<double> shownWidth_;
    int springFrom_ = 0;
    QPointer<QVariantAnimation> change_;
};

} // namespace wendle
