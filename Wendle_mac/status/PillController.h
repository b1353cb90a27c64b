#pragma once

#include "PillDisplayState.h"

#include "core/Error.h"
#include "core/Task.h"
#include "engine/EngineEnums.h"
#include "engine/FocusPaster.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace wendle {

class PillWindow;

// Decides what the pill shows and when it goes away: it follows the shared dictation
// manager's state, error and recording start, and turns each change into a display on its
// panel. The outcome of a transcription is shown briefly, an error for a few seconds; a new
// recording or transcription cancels a pending hide. Made once at launch; nothing calls into
// it afterwards. Main thread only.
class PillController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds deliveredHold{500};
    static constexpr std::chrono::milliseconds copiedHold{2500};
    static constexpr std::chrono::milliseconds errorHold{3500};
    // How long a hold refused while transcribing is shown before the transcription again.
    static constexpr std::chrono::milliseconds refusedHoldHold{2500};
    static inline const QString refusedHoldMessage = QStringLiteral("Not recorded: still transcribing");

    explicit PillController(QObject *parent = nullptr);
    ~PillController() override;

    // The short text of an error, for the pill; the menu and the home window show the full one.
    static QString pillMessage(const ErrorPtr &error);
    // The outcome display for a delivery mode and how long it stays.
    static std::pair<PillDisplayState, std::chrono::milliseconds> outcomeDisplay(
        const std::optional<FocusPaster::DeliveryMode> &mode);

    PillWindow &window() const { return *window_; }

    // Whether the desktop shows the tray, asked at each error display: its menu is where a
    // failed recording is retried, and without it the home window is. Unset, there is a tray.
    std::function<bool()> isTrayShown;

private:
    void follow();
    void update();
    void showDelivered();
    void scheduleErrorDismiss();
    void endRefusedHoldNotice();
    TaskHandle hideAfter(std::chrono::milliseconds hold);

    std::unique_ptr<PillWindow> window_;
    OwnedTask deliveredTask_;
    OwnedTask errorDismissTask_;
    OwnedTask refusedHoldTask_;
    // The refused hold last shown, so that each is shown once.
    std::optional<QDateTime> refusedHoldShown_;
    bool showingRefusedHold_ = false;
    std::optional<QDateTime> transcribingStartedAt_;
    DictationState lastState_ = DictationState::idle;
};

} // namespace wendle
