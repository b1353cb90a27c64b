/*
 * Opens a URL with the desktop's handler and reports whether that worked.
 */
#include "DesktopUrlOpener.h"

#include <QDesktopServices>

namespace wendle {

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace wendle
