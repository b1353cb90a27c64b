#pragma once

class QWidget;

namespace wendle {

// Puts a top-level window, at its present size, so that the window as the window manager frames
// it (title bar and borders counted) sits in the middle of the primary screen's area that panels
// leave free. A window not yet shown has no frame of its own to measure: it is placed with the
// frame of the last window that was framed, and once its own frame is known, centred again if
// that one differs.
void centreOnScreen(QWidget *window);

// Activates a top-level window and brings it to the front as the key window, on the workspace
// the user is on; a minimized one is restored first.
void bringToFront(QWidget *window);

} // namespace wendle
