#include "DisplayPlatform.h"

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
    if (!environment.qtPlatform.isEmpty())
        return {{}, {}, QStringLiteral("set by QT_QPA_PLATFORM")};
    if (!environment.display.isEmpty())
        return {"xcb",
                {},
                environment.isWaylandSession() ? QStringLiteral("X11 through XWayland on a Wayland session")
                                               : QStringLiteral("X11 session")};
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
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace wendle
