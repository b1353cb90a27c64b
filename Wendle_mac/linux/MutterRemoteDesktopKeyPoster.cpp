#include "MutterRemoteDesktopKeyPoster.h"

#include "MutterRemoteDesktop.h"
#include "core/Logging.h"

#include <linux/input-event-codes.h>

#include <vector>

namespace wendle {

MutterRemoteDesktopKeyPoster::MutterRemoteDesktopKeyPoster(std::shared_ptr<MutterRemoteDesktop> session)
    : session_(std::move(session))
{}

MutterRemoteDesktopKeyPoster::~MutterRemoteDesktopKeyPoster() = default;

std::shared_ptr<void> MutterRemoteDesktopKeyPoster::prepare(qint64)
{
    return session_->hold();
}

QCoro::Task<bool> MutterRemoteDesktopKeyPoster::postPasteShortcut(PasteShortcut shortcut, qint64)
{
    const std::vector<quint32> held = shortcut == PasteShortcut::terminal
        ? std::vector<quint32>{KEY_LEFTCTRL, KEY_LEFTSHIFT}
        : std::vector<quint32>{KEY_LEFTCTRL};
    std::vector<std::pair<quint32, bool>> keys;
    for (quint32 key : held)
        keys.emplace_back(key, true);
    keys.emplace_back(KEY_V, true);
    keys.emplace_back(KEY_V, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        keys.emplace_back(*it, false);

    // Named (GCC 12, see Task.h).
    auto waiting = session_->ready();
    if (!co_await std::move(waiting)) {
        qCWarning(lcPlatform) << "key poster: mutter's remote desktop runs no session for this paste";
        co_return false;
    }
    if (!session_->ownsClipboard()) {
        qCWarning(lcPlatform) << "key poster: mutter's clipboard does not hold the text; no paste is sent";
        co_return false;
    }
    // All of them go out at once, in order, and their answers are awaited together: one round
    // trip for the shortcut, and whatever goes wrong, the release of each key we pressed has
    // been sent. A session mutter ended meanwhile is not replaced: the text stays on the
    // clipboard.
    std::vector<QCoro::Task<QDBusMessage>> sent;
    for (const auto &[key, pressed] : keys)
        sent.push_back(
            session_->call(QStringLiteral("NotifyKeyboardKeycode"), {QVariant::fromValue(key), pressed}));
    bool accepted = true;
    for (QCoro::Task<QDBusMessage> &answer : sent) {
        const QDBusMessage reply = co_await std::move(answer);
        if (reply.type() == QDBusMessage::ReplyMessage)
            continue;
        if (accepted)
            qCWarning(lcPlatform) << "key poster: mutter refused a key:" << reply.errorMessage();
        accepted = false;
    }
    co_return accepted;
}

} // namespace wendle
