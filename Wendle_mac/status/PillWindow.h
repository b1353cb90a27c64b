#pragma once

#include "PillDisplayState.h"

#include "core/Task.h"

#include <QEasingCurve>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QScreen;
class QWidget;

namespace wendle {

class PillContent;

// The floating panel that carries the pill: a frameless, translucent window that never takes
// the focus, never activates the program and lets every click through to what lies beneath.
// It shows one PillContent at its own size, centred at the top of the available area of the
// screen the user works on, and fades in and out. Without a compositor X11 cannot fade a window: the
// pill then appears and disappears at once, and the timings still hold.
//
// The window bypasses the window manager (override-redirect), so no window manager places,
// stacks or focuses it. Measured under openbox against a managed window typed as a
// notification (kept above, sticky, off the taskbar): both left the focus where it was, but the
// managed one took clicks on the frame the window manager put around it, and a focused
// full-screen window went above it. The unmanaged one passed clicks through and stayed above
// both ordinary and full-screen windows. Main thread only.
class PillWindow final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds fadeInDuration{100};
    static constexpr std::chrono::milliseconds fadeOutDuration{300};
    static constexpr std::chrono::milliseconds orderOutDelay{320};
    static constexpr int topGap = 6;
    static constexpr int minimumWidth = 80;
    static constexpr int minimumHeight = 40;
    // The capsule keeps at least this much of the available area free on either side.
    static constexpr int screenMargin = 16;

    explicit PillWindow(QObject *parent = nullptr);
    ~PillWindow() override;

    // Shows the state, fading the panel in when it was hidden or hiding.
    void show(const PillDisplayState &state);
    // Fades the panel out and orders it out shortly after; nothing when nothing is shown.
    void hide();

    // The state on screen; nothing while hidden and from the moment a hide begins.
    const std::optional<PillDisplayState> &currentState() const { return currentState_; }
    QWidget *panel() const { return panel_.get(); }
    PillContent *content() const { return content_; }

    // The screen the pill goes on; nothing when there is no screen at all.
    static QScreen *targetScreen();

    static QEasingCurve easeIn();
    static QEasingCurve easeOut();

Q_SIGNALS:
    // The panel has been sized and placed for the state just shown.
    void presented();

private:
    void present(bool animateIn);
    void position();
    void fade(std::chrono::milliseconds duration, const QEasingCurve &curve, double target);

    std::unique_ptr<QWidget> panel_;
    PillContent *content_ = nullptr; // owned by the panel
    std::optional<PillDisplayState> currentState_;
    QPropertyAnimation *fadeAnimation_ = nullptr;
    TaskScope tasks_;
};

} // namespace wendle
