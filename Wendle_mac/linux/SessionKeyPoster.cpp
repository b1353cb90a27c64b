#include "SessionKeyPoster.h"

#include "XTestKeyPoster.h"
#include "core/Logging.h"

namespace wendle {

SessionKeyPoster::SessionKeyPoster(std::unique_ptr<XTestKeyPoster> xPoster,
                                   std::unique_ptr<KeyPoster> nativePoster)
    : xPoster_(std::move(xPoster))
    , nativePoster_(std::move(nativePoster))
{}

SessionKeyPoster::~SessionKeyPoster() = default;

bool SessionKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess)
{
    if (xPoster_->isXClientProcess(targetProcess))
        return xPoster_->postPasteShortcut(shortcut, targetProcess);
    if (!nativePoster_) {
        qCInfo(lcPlatform)
            << "key poster: the focused program (process" << targetProcess
            << ") is a native Wayland program and the compositor offers no way to send it keys";
        return false;
    }
    return nativePoster_->postPasteShortcut(shortcut, targetProcess);
}

} // namespace wendle
