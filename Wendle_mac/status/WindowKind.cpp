#include "WindowKind.h"

#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace wendle {

namespace {

// Qt's xcb platform reads the X11 window types to add to its own from this property of the
// window whenever it applies the window's flags. The values are its bits for them.
constexpr char windowTypeProperty[] = "_q_xcb_wm_window_type";
constexpr int utilityType = 0x000020;
constexpr int dialogType = 0x000080;

} // namespace

void setWindowKind(QWidget *window, WindowKind kind)
{
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    window->winId(); // makes the native window and its QWindow
    QWindow *handle = window->windowHandle();
    if (handle == nullptr)
        return;
    handle->setProperty(windowTypeProperty, kind == WindowKind::utility ? utilityType : dialogType);
    // Qt applies the types when the window's flags change, and only then: a change there and
    // back, of a hint the X11 window ignores, before the window is first mapped.
    const Qt::WindowFlags flags = handle->flags();
    handle->setFlags(flags ^ Qt::WindowContextHelpButtonHint);
    handle->setFlags(flags);
}

} // namespace wendle
