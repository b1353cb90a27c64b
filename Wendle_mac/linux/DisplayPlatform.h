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

// The send buffer the X connection asks for once the application object is made. libxcb waits,
// before each write, until the socket can take more, which a Unix socket says only while less
// than a quarter of its send buffer waits to be read; with the default buffer that is ~53 kB,
// and a frame of the setup's rings on a 2x screen sends ~190 kB of pixels, so the program woke
// ~6 times a frame waiting for the X server to read (370 wake-ups/s against 75 at 1x). The
// kernel doubles what is asked and caps it at net.core.wmem_max (Debian's default 212992 gives
// 425984: ~240 wake-ups/s; 2 MiB, ~80 as at 1x). It is a limit, not memory set aside.
constexpr int displaySendBufferBytes = 2 * 1024 * 1024;
// Asks for displaySendBufferBytes on the application's X connection; nothing on other platforms.
// Returns the send buffer the connection has, 0 without an X connection.
int enlargeDisplaySendBuffer();

} // namespace wendle
