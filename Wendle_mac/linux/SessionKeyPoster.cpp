/*
 * Routes each paste shortcut by its target process: a process XTestKeyPoster calls an X client is
 * reached through XTest, any other through the native poster. With no native poster, the call
 * returns false and logs missing_ only the first time on this object. prepare() follows the same
 * split.
 */
#include "SessionKeyPoster.h"

#include "XTestKeyPoster.h"
#include "core/Logging.h"

namespace wendle {

SessionKeyPoster::SessionKeyPoster(std::unique_ptr<XTestKeyPoster> xPoster,
                                   std::unique_ptr<KeyPoster> nativePoster, QString missing)
    : xPoster_(std::move(xPoster))
    , nativePoster_(std::move(nativePoster))
    , missing_(std::move(missing))
{}

SessionKeyPoster::~SessionKeyPoster() = default;

QCoro::Task<bool> SessionKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess)
{
    if (xPoster_->isXClientProcess(targetProcess)) {
        // Named (GCC 12, see Task.h).
        auto posting = xPoster_->postPasteShortcut(shortcut, targetProcess);
        co_return co_await std::move(posting);
    }
    if (!nativePoster_) {
        // Once: it stays so for the whole run, and every dictation into a native program would
        // say it again.
        if (!missingLogged_)
            qCInfo(lcPlatform).noquote()
                << "key poster: native Wayland programs get the text on the clipboard only:" << missing_;
        missingLogged_ = true;
        co_return false;
    }
    // Named (GCC 12, see Task.h).
    auto posting = nativePoster_->postPasteShortcut(shortcut, targetProcess);
    co_return co_await std::move(posting);
}

bool SessionKeyPoster::preparesPastes() const
{
    return nativePoster_ && nativePoster_->preparesPastes();
}

std::shared_ptr<void> SessionKeyPoster::prepare(qint64 targetProcess)
{
    // An X client needs no preparation, and without a native poster there is nothing to prepare;
    // both cases give a null handle.
    if (!nativePoster_ || xPoster_->isXClientProcess(targetProcess))
        return nullptr;
    return nativePoster_->prepare(targetProcess);
}

} // namespace wendle
