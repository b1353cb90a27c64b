#pragma once

class QWidget;

namespace wendle {

// Puts a top-level window, at its present size, in the middle of the primary screen's area
// that panels leave free.
void centreOnScreen(QWidget *window);

// Activates a top-level window and brings it to the front as the key window; a minimized one
// is restored first.
void bringToFront(QWidget *window);

} // namespace wendle
