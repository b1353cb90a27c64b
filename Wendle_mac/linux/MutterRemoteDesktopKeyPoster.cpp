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

QCoro::Task<bool> MutterRemoteDesktopKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64)
{
    const std::vector<quint32> held = shortcut == PasteShortcut::terminal
        ? std::vector<quint32>{kControlL, kShiftL}
        : std::vector<quint32>{kControlL};
    std::vector<std::pair<quint32, bool>> keys;
    for (quint32 keysym : held)
        keys.emplace_back(keysym, true);
    keys.emplace_back(kLowerV, true);
    keys.emplace_back(kLowerV, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        keys.emplace_back(*it, false);

    // A session mutter ended (it restarted, say) is replaced once; a mutter that did not answer
    // is not asked again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Named (GCC 12, see Task.h).
        auto waiting = session_->ready();
        if (!co_await std::move(waiting))
            co_return false;
        // All of them go out at once, in order, and their answers are awaited together: one
        // round trip for the shortcut, and whatever goes wrong, the release of each key we
        // pressed has been sent.
        std::vector<QCoro::Task<QDBusMessage>> sent;
        for (const auto &[keysym, pressed] : keys)
            sent.push_back(session_->call(QStringLiteral("NotifyKeyboardKeysym"),
                                          {QVariant::fromValue(keysym), pressed}));
        bool accepted = true;
        bool answered = true;
        for (QCoro::Task<QDBusMessage> &answer : sent) {
            const QDBusMessage reply = co_await std::move(answer);
            if (reply.type() == QDBusMessage::ReplyMessage)
                continue;
            if (accepted)
                qCWarning(lcPlatform) << "key poster: mutter refused a key:" << reply.errorMessage();
            accepted = false;
            answered = answered && reply.errorName() != u"org.freedesktop.DBus.Error.NoReply";
        }
        if (accepted)
            co_return true;
        if (!answered)
            co_return false;
        session_->drop();
    }
    co_return false;
}

} // namespace wendle
