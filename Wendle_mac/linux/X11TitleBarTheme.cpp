#include "X11TitleBarTheme.h"

#include "XcbSupport.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <cstring>

namespace wendle {

namespace {

// Windows the window manager frames: not menus, tooltips or the frameless pill.
bool hasTitleBar(const QWidget *widget)
{
    if (!widget->isWindow() || widget->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

// The look of a window: its background, darker or lighter than middle grey.
const char *variantOf(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? "dark" : "light";
}

} // namespace

X11TitleBarTheme::X11TitleBarTheme(QObject *parent)
    : QObject(parent)
{
    const xcb::Display display = xcb::Display::ofApplication();
    if (!display.connection)
        return;
    connection_ = display.connection;
    variantAtom_ = xcb::internAtom(connection_, "_GTK_THEME_VARIANT");
    utf8Atom_ = xcb::internAtom(connection_, "UTF8_STRING");
    if (variantAtom_ == XCB_ATOM_NONE || utf8Atom_ == XCB_ATOM_NONE) {
        connection_ = nullptr;
        return;
    }
    qApp->installEventFilter(this);
}

X11TitleBarTheme::~X11TitleBarTheme() = default;

bool X11TitleBarTheme::eventFilter(QObject *watched, QEvent *event)
{
    // Show comes after the native window is made and before it is mapped, so the window
    // manager frames it in the right variant from the start. A theme switched while the window
    // is open reaches it as a change of its palette.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::PaletteChange) && watched->isWidgetType())
        update(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}

void X11TitleBarTheme::update(QWidget *window)
{
    // internalWinId: a window not made yet is not made here; its Show comes later.
    if (!connection_ || !hasTitleBar(window) || window->internalWinId() == 0)
        return;
    // Shows and changes of a window's palette are rare: each sets the property, unasked.
    const char *variant = variantOf(window->palette());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, xcb_window_t(window->internalWinId()),
                        variantAtom_, utf8Atom_, 8, std::uint32_t(std::strlen(variant)), variant);
    xcb_flush(connection_);
}

} // namespace wendle
