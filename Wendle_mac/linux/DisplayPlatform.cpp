/*
 * Picks the Qt platform from the session's environment variables, sets the variables Qt reads when
 * the application object is made, and widens the X connection's send buffer. The calls come in
 * order: chooseDisplayPlatform on DisplayEnvironment::current(), then applyDisplayPlatform before
 * the application object exists, and enlargeDisplaySendBuffer only afterwards, since it needs the
 * application's X connection.
 */
#include "DisplayPlatform.h"

#include "XcbSupport.h"

#include <sys/socket.h>

namespace wendle {

DisplayEnvironment DisplayEnvironment::current()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
            qgetenv("XDG_SESSION_TYPE")};
}

bool DisplayEnvironment::isWaylandSession() const
{
    return !waylandDisplay.isEmpty() || sessionType == "wayland";
}

DisplayPlatformChoice chooseDisplayPlatform(const DisplayEnvironment &environment)
{
    // A platform the user set wins: platform stays empty, so applyDisplayPlatform leaves it as it
    // is.
    if (!environment.qtPlatform.isEmpty())
        return {{}, {}, QStringLiteral("set by QT_QPA_PLATFORM")};
    if (!environment.display.isEmpty())
        return {"xcb",
                {},
                environment.isWaylandSession() ? QStringLiteral("X11 through XWayland on a Wayland session")
                                               : QStringLiteral("X11 session")};
    // A Wayland session without DISPLAY has no X server to reach, so the choice carries a problem
    // and no platform.
    if (environment.isWaylandSession())
        return {{},
                QStringLiteral("this Wayland session has no X server (DISPLAY is not set). Wendle's pill, "
                               "clipboard and paste run through XWayland: switch XWayland on in the "
                               "desktop's settings, or start Wendle with DISPLAY naming its display."),
                {}};
    return {{},
            QStringLiteral("there is no display to show on (neither DISPLAY nor WAYLAND_DISPLAY is set)."),
            {}};
}

void applyDisplayPlatform(const DisplayPlatformChoice &choice)
{
    if (!choice.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice.platform);
    // The value is set only when the variable is absent, so a user's own value is kept, even an
    // empty one.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

int enlargeDisplaySendBuffer()
{
    xcb_connection_t *connection = xcb::Display::ofApplication().connection;
    if (!connection)
        return 0;
    const int fd = xcb_get_file_descriptor(connection);
    int size = displaySendBufferBytes;
    // Asking for less than the kernel allows is not a failure: it sets its cap.
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    socklen_t length = sizeof size;
    // Reads back the size the kernel granted, which may be doubled or capped rather than what was
    // asked.
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0)
        return 0;
    return size;
}

} // namespace wendle
