#include "MutterRemoteDesktopKeyPoster.h"

#include "MutterRemoteDesktop.h"
#include "core/Logging.h"

#include <vector>

namespace wendle {

namespace {

// X keysyms, which mutter maps to keys of the current layout.
constexpr quint32 kControlL = 0xffe3;
constexpr quint32 kShiftL = 0xffe1;
constexpr quint32 kLowerV = 0x0076;

} // namespace

MutterRemoteDesktopKeyPoster::MutterRemoteDesktopKeyPoster(std::shared_ptr<MutterRemoteDesktop> session)
    : session_(std::move(session))
{}

MutterRemoteDesktopKeyPoster::~MutterRemoteDesktopKeyPoster() = default;

bool MutterRemoteDesktopKeyPoster::notifyKeysym(quint32 keysym, bool pressed)
{
    const QDBusMessage reply =
        session_->call(QStringLiteral("NotifyKeyboardKeysym"), {QVariant::fromValue(keysym), pressed});
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    qCWarning(lcPlatform) << "key poster: mutter refused a key:" << reply.errorMessage();
    return false;
}

bool MutterRemoteDesktopKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64)
{
    // A session mutter ended (it restarted, say) is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!session_->start())
            return false;
        const std::vector<quint32> held = shortcut == PasteShortcut::terminal
            ? std::vector<quint32>{kControlL, kShiftL}
            : std::vector<quint32>{kControlL};
        bool sent = true;
        for (quint32 keysym : held)
            sent = sent && notifyKeysym(keysym, true);
        sent = sent && notifyKeysym(kLowerV, true) && notifyKeysym(kLowerV, false);
        // Whatever went wrong, nothing stays pressed that we pressed.
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            notifyKeysym(*it, false);
        if (sent)
            return true;
        session_->drop();
    }
    return false;
}

} // namespace wendle
