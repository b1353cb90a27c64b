#pragma once

#include "core/Error.h"
#include "engine/EngineEnums.h"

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

    // How an item's text reaches the user: drawn by this menu, which reads "&" as a mnemonic,
    // or sent over DBusMenu to a panel, which reads "_" as one.
    enum class TextPath {
        widget,
        dbusMenu
    };

    explicit TrayMenu(QWidget *parent = nullptr);

    void apply(const EngineState &engine);
    // Escapes the status line anew for the path its text takes from now on.
    void setTextPath(TextPath path);
    TextPath textPath() const { return textPath_; }
    // The status line as shown, whole: the item's tooltip carries it where the line is cut.
    const QString &statusText() const { return statusText_; }

    QAction *showHome() const { return showHome_; }
    QAction *status() const { return status_; }
    QAction *retryLast() const { return retry_; }
    QAction *cancelCurrent() const { return cancel_; }
    QAction *preferences() const { return preferences_; }
    QAction *about() const { return about_; }
    QAction *quit() const { return quit_; }

    static StatusLine statusLine(const EngineState &engine);
    // Outside text made fit for one menu line on the given path: line breaks turned into
    // spaces, a long text cut short with an ellipsis, and no character read as a mnemonic.
    static QString menuText(const QString &outside, TextPath path = TextPath::widget);
    static constexpr int menuTextLimit = 80;
    // A tooltip that Qt draws itself: it reads text that looks like markup as rich text, and a
    // service's message is never that.
    static QString toolTipText(const QString &plain);

Q_SIGNALS:
    // The desktop's palette changed: whatever is drawn in its colours is drawn again.
    void paletteChanged();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;

private:
    QAction *showHome_ = nullptr;
    QAction *status_ = nullptr;
    QAction *retry_ = nullptr;
    QAction *cancel_ = nullptr;
    QAction *preferences_ = nullptr;
    QAction *about_ = nullptr;
    QAction *quit_ = nullptr;
    QString statusText_;
    TextPath textPath_ = TextPath::widget;
};

} // namespace wendle
