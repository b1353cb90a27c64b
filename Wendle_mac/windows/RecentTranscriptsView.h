#pragma once

#include "engine/RecentTranscript.h"

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace wendle {

class CircleButton;
class RecentTranscriptStore;

// The recents page of the home window: the kept transcripts, newest first, each with "Copy";
// a trash button that forgets them all; and, while history is off, the way to turn it back
// on. It keeps nothing of its own and is redrawn whenever the store's list or its on/off
// switch changes, whoever changes them.
class RecentTranscriptsView : public QWidget {
    Q_OBJECT
public:
    enum class State {
        historyOff,
        list,
        empty
    };
    // History off wins over whatever the list holds.
    static State state(bool enabled, bool hasItems);

    RecentTranscriptsView(RecentTranscriptStore &recentTranscripts, std::function<void()> onNavigateHome,
                          QWidget *parent = nullptr);

    // Forgets every kept transcript; history stays on.
    void clearAll();
    void turnOnHistory();
    void copyToPasteboard(const RecentTranscript &transcript);

private:
    // Reads what the page follows: the store's list and its switch.
    void observe() const;
    void render();
    QWidget *buildHistoryOffPanel();
    QWidget *buildEmptyPanel();
    QWidget *buildRow(const RecentTranscript &transcript);
    QWidget *buildPrivacyFooter();

    RecentTranscriptStore &recentTranscripts_;
    std::function<void()> onNavigateHome_;

    CircleButton *trashButton_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *footer_ = nullptr;
};

} // namespace wendle
