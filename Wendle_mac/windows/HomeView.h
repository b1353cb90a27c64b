#pragma once

#include "core/Observation.h"
#include "core/Task.h"
#include "engine/EngineEnums.h"
#include "engine/RecentTranscript.h"

#include <QColor>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedLayout;
class QVBoxLayout;

namespace wendle {

class CircleButton;
class DictationManager;
class LiquidDot;
class RecentTranscriptStore;
class RecentTranscriptsView;

// The home window's content: what the dictation engine is doing (an orb and one line of
// text), "Retry" after a failed transcription, the newest kept transcript with "Copy", and a
// button to the recent transcripts page. It follows the shared engine and the shared store of
// kept transcripts and is redrawn whenever what it read of them changes. Of its own it keeps
// only the page shown and the short feedback that marks a new kept transcript: "Delivered" or
// "Copied", as the pill says it for the same dictation.
class HomeView : public QWidget {
    Q_OBJECT
public:
    enum class Page {
        main,
        recents
    };

    // The orb of each status row.
    enum class Orb {
        delivered,
        error,
        microphone,
        recording,
        transcribing
    };
    // What the feedback after a new kept transcript says: the dictation's outcome, pasted at
    // the cursor or left on the clipboard.
    enum class Feedback {
        none,
        delivered,
        copied
    };
    struct Status {
        Orb orb;
        QString text;
        QColor color;
        bool showsRetry;
        bool operator==(const Status &) const = default;
    };
    // The first row that matches: the feedback ("Delivered" or "Copied"), an error while idle,
    // idle, recording, transcribing. "Retry" only with an error while idle that left a
    // recording to retry.
    static Status status(DictationState state, bool hasError, bool hasFailedAudio, Feedback feedback);

    static constexpr std::chrono::milliseconds deliveredDuration{2400};

    // With onQuit the footer can offer "Quit Wendle" (and Ctrl+Q): for a desktop without a tray,
    // whose menu is otherwise the one place to quit. Not offered until setQuitOffered says so.
    HomeView(std::function<void()> onOpenPreferences, std::function<void()> onShowOnboarding,
             std::function<void()> onQuit = {}, QWidget *parent = nullptr);
    ~HomeView() override;

    // Shows or hides "Quit Wendle" with its shortcut; nothing without onQuit.
    void setQuitOffered(bool offered);
    bool isQuitOffered() const;

    Page page() const { return page_; }
    bool isShowingCopied() const;

    void showRecents();
    void showMain();
    // Transcribes the kept recording again; what follows shows through the engine's state.
    void retry();
    void copyTranscript(const RecentTranscript &transcript);
    void openPreferences();
    void handleLatestTranscriptChange(std::optional<QUuid> newest);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildMainPage();
    QWidget *buildStatusHero();
    QWidget *buildTranscriptCard(const RecentTranscript &transcript);
    QWidget *buildEmptyState();
    // Reads what the view follows: the engine's state, error and kept recording, the store's
    // list and switch, and the view's own feedback flag.
    void observe() const;
    void render();
    void renderTranscriptSection(bool enabled, const QList<RecentTranscript> &items);
    void placeRecordingDot();
    std::optional<QUuid> newestId() const;

    DictationManager &dictation_;
    RecentTranscriptStore &recentTranscripts_;
    std::function<void()> onOpenPreferences_;
    std::function<void()> onShowOnboarding_;
    std::function<void()> onQuit_;

    Page page_ = Page::main;
    std::optional<QUuid> latestSeenTranscriptID_;
    Observable<bool> showDelivered_{false};
    OwnedTask deliveredTask_;
    // The newest id as last drawn, to notice when it changes.
    std::optional<QUuid> drawnNewestId_;
    bool shownOnce_ = false;

    QStackedLayout *pages_ = nullptr;
    QWidget *mainPage_ = nullptr;
    QPointer<RecentTranscriptsView> recentsPage_;
    CircleButton *recentsButton_ = nullptr;
    QWidget *hero_ = nullptr;
    QWidget *orbArea_ = nullptr;
    QStackedLayout *orbs_ = nullptr;
    LiquidDot *recordingDot_ = nullptr;
    QLabel *statusText_ = nullptr;
    QPushButton *retryButton_ = nullptr;
    QPushButton *quitButton_ = nullptr;
    QShortcut *quitShortcut_ = nullptr;
    QVBoxLayout *transcriptSection_ = nullptr;
    QWidget *transcriptContent_ = nullptr;
    std::optional<RecentTranscript> cardTranscript_;
    QWidget *cardMetaHolder_ = nullptr;
};

} // namespace wendle
