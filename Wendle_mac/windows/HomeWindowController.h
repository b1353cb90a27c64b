#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

namespace wendle {

class HomeView;

// Owns the home window: builds it on the first show, brings it to the front and activates it
// on every later show, and forgets it once it has been closed, so that the next show builds a
// new one with fresh content. Reaches its owner only through the two optional callbacks,
// read when they are called, so a callback set after the window was built is honoured.
// Main thread only.
class HomeWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize contentSize{460, 560};

    explicit HomeWindowController(QObject *parent = nullptr);
    ~HomeWindowController() override;

    void show();

    // The open window, or nullptr.
    QWidget *window() const { return window_; }

    std::function<void()> onOpenPreferences;
    std::function<void()> onShowOnboarding;
    // Set before the window is built, it gives the window a way to quit, offered while
    // setOffersQuit says so (a desktop without a tray).
    std::function<void()> onQuit;
    // Shows or hides the window's "Quit Wendle", now and in every window built later.
    void setOffersQuit(bool offers);
    bool offersQuit() const { return offersQuit_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();

    QPointer<QWidget> window_;
    QPointer<HomeView> view_;
    bool offersQuit_ = false;
};

} // namespace wendle
