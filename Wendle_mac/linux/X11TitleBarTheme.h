#pragma once

#include <QObject>

#include <cstdint>

class QWidget;
struct xcb_connection_t;

namespace wendle {

// Tells the window manager whether each framed window of the program looks dark or light, as
// GTK programs do, through the window's _GTK_THEME_VARIANT property ("dark" or "light"):
// mutter draws the title bar of an X window dark only when that property says "dark", and
// otherwise light over the home window's dark content. The look is the window's background
// colour; the property follows it when the theme (the window's palette) changes. Watches the
// whole application once made: make it before the first window shows. Without an X11
// connection (another platform plugin) it does nothing.
class X11TitleBarTheme final : public QObject {
    Q_OBJECT
public:
    explicit X11TitleBarTheme(QObject *parent = nullptr);
    ~X11TitleBarTheme() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update(QWidget *window);

    xcb_connection_t *connection_ = nullptr;
    std::uint32_t variantAtom_ = 0;
    std::uint32_t utf8Atom_ = 0;
};

} // namespace wendle
