#pragma once

#include "engine/EngineEnums.h"
#include "platform/Error.h"

#include <QColor>
#include <QDateTime>
#include <QMenu>
#include <QString>

#include <optional>

class QAction;

namespace wendle {

// The tray's menu: "Show Wendle", the status line, "Retry last", "Cancel current",
// "Preferences…", "About Wendle" and "Quit Wendle", with separators between the groups. It shows
// the engine state it is handed and keeps no engine of its own. While it is open as our own
// popup, its items' shortcuts act.
class TrayMenu final : public QMenu {
    Q_OBJECT

public:
    // What the menu shows of the engine.
    struct EngineState {
        DictationState state = DictationState::idle;
        ErrorPtr error;
        bool hasFailedRecording = false;
        std::optional<QDateTime> recordingStartedAt;
        // The moment the menu opens; without it a recording's elapsed time is left out.
        std::optional<QDateTime> now;

        static EngineState idle(ErrorPtr error = nullptr, bool hasFailedRecording = false)
        {
            return {DictationState::idle, std::move(error), hasFailedRecording, std::nullopt, std::nullopt};
        }
        static EngineState recording(std::optional<QDateTime> startedAt = std::nullopt,
                                     std::optional<QDateTime> now = std::nullopt)
        {
            return {DictationState::recording, nullptr, false, std::move(startedAt), std::move(now)};
        }
        static EngineState transcribing()
        {
            return {DictationState::transcribing, nullptr, false, std::nullopt, std::nullopt};
        }
    };

    struct StatusLine {
        QString text;
        QColor dotColor;
        friend bool operator==(const StatusLine &, const StatusLine &) = default;
    };

    explicit TrayMenu(QWidget *parent = nullptr);

    void apply(const EngineState &engine);

    QAction *showHome() const { return showHome_; }
    QAction *status() const { return status_; }
    QAction *retryLast() const { return retry_; }
    QAction *cancelCurrent() const { return cancel_; }
    QAction *preferences() const { return preferences_; }
    QAction *about() const { return about_; }
    QAction *quit() const { return quit_; }

    static StatusLine statusLine(const EngineState &engine);
    // Outside text made fit for one menu line: "&" kept from becoming a mnemonic, line breaks
    // turned into spaces, and a long text cut short with an ellipsis.
    static QString menuText(const QString &outside);
    static constexpr int menuTextLimit = 80;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAction *showHome_ = nullptr;
    QAction *status_ = nullptr;
    QAction *retry_ = nullptr;
    QAction *cancel_ = nullptr;
    QAction *preferences_ = nullptr;
    QAction *about_ = nullptr;
    QAction *quit_ = nullptr;
};

} // namespace wendle
