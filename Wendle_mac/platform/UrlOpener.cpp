#include "UrlOpener.h"

#include <QDesktopServices>

namespace wendle {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener *openerOverride = nullptr;

} // namespace

UrlOpener &UrlOpener::shared()
{
    if (openerOverride)
        return *openerOverride;
    static DesktopUrlOpener opener;
    return opener;
}

void UrlOpener::setShared(UrlOpener *opener)
{
    openerOverride = opener;
}

} // namespace wendle
