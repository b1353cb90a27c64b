#pragma once

#include "core/KeyPoster.h"

#include <QString>

#include <memory>

namespace wendle {

class XTestKeyPoster;

// The paste shortcut on a Wayland session, where the program runs on XWayland: XTest reaches
// the X clients, and a native Wayland program is reached through what the compositor offers
// (nativePoster), if anything.
class SessionKeyPoster final : public KeyPoster {
public:
    // nativePoster may be null: then a native program gets no paste, and the first one met
    // puts missing (why there is none, and what would give one) in the log.
    SessionKeyPoster(std::unique_ptr<XTestKeyPoster> xPoster, std::unique_ptr<KeyPoster> nativePoster,
                     QString missing = {});
    ~SessionKeyPoster() override;

    QCoro::Task<bool> postPasteShortcut(PasteShortcut shortcut, qint64 targetProcess) override;
    // What the native program's paste needs; nothing for an X client, which XTest reaches.
    std::shared_ptr<void> prepare(qint64 targetProcess) override;
    bool preparesPastes() const override;

private:
    std::unique_ptr<XTestKeyPoster> xPoster_;
    std::unique_ptr<KeyPoster> nativePoster_;
    QString missing_;
    bool missingLogged_ = false;
};

} // namespace wendle
