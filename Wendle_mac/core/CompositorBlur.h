#pragma once

class QRegion;
class QWindow;

namespace wendle {

// Asks the compositor to blur what lies behind part of a translucent window. Only compositors
// that announce a blur-behind effect offer this; elsewhere nothing is asked and the caller
// shows no blur. Main thread only.
class CompositorBlur {
public:
    virtual ~CompositorBlur() = default;

    // Whether the running compositor announces blur behind windows now; a compositor may
    // start, stop or turn the effect off at any time.
    virtual bool available() = 0;
    // The region is in the window's coordinates; returns whether the request was made.
    virtual bool setRegion(QWindow *window, const QRegion &region) = 0;
    virtual void clear(QWindow *window) = 0;

    // Shared<CompositorBlur>: an X11CompositorBlur unless a factory or a test's override says
    // otherwise.
    static CompositorBlur &shared();
};

} // namespace wendle
