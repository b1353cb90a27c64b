/*
 * Returns the one X11 pasteboard, created on first call and never deleted.
 */
#include "GeneralPasteboard.h"

#include "platform/X11Pasteboard.h"

namespace wendle {

Pasteboard &generalPasteboard()
{
    static auto *pasteboard = new X11Pasteboard();
    return *pasteboard;
}

} // namespace wendle
