#pragma once

#include <QUrl>

namespace wendle {

// Opens a web page or a document in the user's default program. A seam, so that tests see
// what would have been opened without starting a browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop accepted the request.
    virtual bool open(const QUrl &url) = 0;

    // The desktop's opener (QDesktopServices), unless a test put another in place (the caller
    // keeps ownership; nullptr restores it).
    static UrlOpener &shared();
    static void setShared(UrlOpener *opener);
};

} // namespace wendle
