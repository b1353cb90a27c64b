/*
 * Supplies the shared URL opener, which hands each URL to QDesktopServices; the factory is
 * registered only when none is set, so one already registered is kept.
 */
#include "UrlOpener.h"

#include "Shared.h"

#include <QDesktopServices>

namespace wendle {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

UrlOpener &UrlOpener::shared()
{
    if (!Shared<UrlOpener>::hasFactory())
        Shared<UrlOpener>::setFactory([] { return std::make_unique<DesktopUrlOpener>(); });
    return Shared<UrlOpener>::get();
}

} // namespace wendle
