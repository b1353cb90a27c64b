#pragma once

#include <QRegion>

class QWindow;

namespace wendle {

// Asks the compositor to blur what lies behind part of a translucent window. Only X11
// compositors that announce the blur-behind region property (KWin, on X11 and for XWayland
// windows) offer this; elsewhere nothing is asked and the caller shows no blur.
namespace CompositorBlur {

// Whether the running compositor announces blur behind windows; asked afresh at each call,
// since a compositor may start, stop or turn the effect off at any time.
bool available();
// The region is in the window's coordinates; returns whether the request was made.
bool setRegion(QWindow *window, const QRegion &region);
void clear(QWindow *window);

} // namespace CompositorBlur

} // namespace wendle
