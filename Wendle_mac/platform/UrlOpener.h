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

    // Shared<UrlOpener>: the desktop's opener (QDesktopServices) unless a factory or a test's
    // override says otherwise.
    static UrlOpener &shared();
};

} // namespace wendle
