#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace wendle {

class PreferencesView;

// Owns the preferences window: built on the first show, brought forward by later shows while
// it is open, and forgotten when it closes, so the next show builds it anew with fresh content.
class PreferencesWindowController : public QObject {
    Q_OBJECT

public:
    explicit PreferencesWindowController(QObject *parent = nullptr);
    ~PreferencesWindowController() override;

    // Asks the owner to open the onboarding; the application delegate sets it.
    std::function<void()> onShowOnboarding;

    void show();
    // "Show setup": this window goes away before the onboarding comes forward.
    void closeAndShowOnboarding();

    // The open window, or nullptr.
    QWidget *window() const { return window_; }
    PreferencesView *view() const;

    static constexpr const char *title = "Wendle Preferences";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window_;
};

} // namespace wendle
