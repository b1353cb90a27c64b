#pragma once

#include <QPoint>

namespace wendle::test {

// Clicks and key strokes through the X server's XTest extension, as a user's mouse and keyboard
// make them: they reach whatever window or grab the server gives them to. Kept apart so that
// Xlib's macros stay out of the test sources.
namespace XPointer {

// Moves the pointer to a point of the screen and clicks a button (1 left, 3 right).
void click(QPoint at, int button);
// Presses and releases the key of the named keysym ("Escape").
void key(const char *keysym);

} // namespace XPointer

} // namespace wendle::test
