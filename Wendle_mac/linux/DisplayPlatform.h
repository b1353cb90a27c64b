#pragma once

#include <QByteArray>
#include <QString>

namespace wendle {

// What the environment says about the desktop session the program starts in.
struct DisplayEnvironment {
    QByteArray qtPlatform; // QT_QPA_PLATFORM
    QByteArray display; // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray sessionType; // XDG_SESSION_TYPE

    static DisplayEnvironment current();
    // A Wayland compositor runs the session, whether or not an X server (XWayland) runs too.
    bool isWaylandSession() const;
};

// The Qt platform the program runs on. The pill, the clipboard snapshot and the key poster are
// X11 clients, so on a Wayland session the program runs through XWayland: under Qt's Wayland
// platform the pill would be an ordinary window that takes the focus, and nothing would reach
// the X clipboard.
struct DisplayPlatformChoice {
    // The value for QT_QPA_PLATFORM, or empty to leave it as it is (the user's own choice).
    QByteArray platform;
    // Why the program cannot start on this session, or empty.
    QString problem;
    // Why this platform, for the log.
    QString reason;
};

DisplayPlatformChoice chooseDisplayPlatform(const DisplayEnvironment &environment);

// Sets what Qt reads when the application object is made: the chosen platform, and on X11 the
// windows' pixels sent to the server over the connection rather than through shared memory,
// unless the user set QT_XCB_NO_MITSHM. With shared memory Qt waits for the server to have read
// a region (a round trip through its X event thread) before it paints the region again, which
// an animation does at every frame. Measured on Qt 6.4.2 and Xvfb at 59 frames a second: the
// setup's rings woke the program's threads 4.8 times a frame with it and 1.5 times without,
// the CPU about the same once a frame repaints only what moves (a few thousand pixels).
void applyDisplayPlatform(const DisplayPlatformChoice &choice);

} // namespace wendle
