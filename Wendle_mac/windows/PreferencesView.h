#pragma once

#include <QWidget>

#include <functional>

class QTabWidget;

namespace wendle {

class GeneralPane;
class TranscriptionPane;

// The preferences window's content: the General and Transcription tabs, 500 × 400. It opens on
// General; the chosen tab is not remembered.
class PreferencesView : public QWidget {
    Q_OBJECT

public:
    explicit PreferencesView(std::function<void()> onShowOnboarding, QWidget *parent = nullptr);

    static constexpr int width = 500;
    static constexpr int height = 400;

    QTabWidget *tabs() const { return tabs_; }
    GeneralPane *generalPane() const { return general_; }
    TranscriptionPane *transcriptionPane() const { return transcription_; }

private:
    QTabWidget *tabs_;
    GeneralPane *general_;
    TranscriptionPane *transcription_;
};

} // namespace wendle
