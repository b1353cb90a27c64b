#pragma once

#include "Shared.h"

#include <QUrl>

namespace wendle {

// Opens a web page or a document in the user's default program. A seam, so that tests see
// what would have been opened without starting a browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop accepted the request.
    virtual bool open(const QUrl &url) = 0;

    // Shared<UrlOpener>: a DesktopUrlOpener in the program.
    static UrlOpener &shared() { return Shared<UrlOpener>::get(); }
};

} // namespace wendle
