#pragma once

class QWidget;

namespace wendle {

// What a top-level window is to the window manager (its X11 window type).
enum class WindowKind {
    // A small panel beside the program's work, never given the keyboard focus: the pill.
    utility,
    // A short-lived window of its own: the About window.
    dialog
};

// Makes a top-level widget an ordinary window that tells the window manager its kind. Qt
// marks a tool window or a dialog that has no parent window as transient for its client
// leader, a window it never maps, and mutter then logs "Invalid WM_TRANSIENT_FOR" each time it
// is shown; an ordinary window is transient for nothing. The type the window manager reads
// stays the one Qt gives that kind (sway focuses an unmanaged X window unless its type says
// utility, notification, tooltip, menu...). Makes the native window: call once its attributes
// are set (a translucent background is chosen before), before it is first shown. Other
// platforms than X11 ignore the kind.
void setWindowKind(QWidget *window, WindowKind kind);

} // namespace wendle
