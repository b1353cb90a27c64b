#pragma once

#include "core/Pasteboard.h"
#include "core/Task.h"

#include <QMetaObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace wendle {

class MutterRemoteDesktop;

// The clipboard of a GNOME Wayland session as mutter itself keeps it, through the clipboard
// calls of its remote-desktop session: native Wayland and X programs alike paste from it. Our
// text goes out as the selection at once, ahead of any paste shortcut sent after it, which
// therefore reads our text; the X clipboard, which mutter copies over a moment later, could
// still hand a native program the contents before. Another owner's data is read with a time
// limit. Nothing waits on the main thread. Where mutter runs no session for us (it refused, or
// did not answer in time) each use goes to the fallback, the X clipboard that mutter copies.
class MutterRemoteDesktopPasteboard final : public Pasteboard {
public:
    static constexpr std::chrono::milliseconds defaultSnapshotTimeLimit{300};

    // Starts the session at once, so that its clipboard follows every owner from then on, and
    // returns without waiting for it.
    MutterRemoteDesktopPasteboard(std::shared_ptr<MutterRemoteDesktop> session,
                                  std::unique_ptr<Pasteboard> fallback,
                                  std::chrono::milliseconds snapshotTimeLimit = defaultSnapshotTimeLimit);
    ~MutterRemoteDesktopPasteboard() override;
    MutterRemoteDesktopPasteboard(const MutterRemoteDesktopPasteboard &) = delete;
    MutterRemoteDesktopPasteboard &operator=(const MutterRemoteDesktopPasteboard &) = delete;

    qint64 changeCount() override;
    QCoro::Task<PasteboardSnapshot> snapshot() override;
    QCoro::Task<void> writeText(const QString &text) override;
    QCoro::Task<void> restore(const PasteboardSnapshot &snapshot) override;

private:
    // Ends once mutter has taken the formats as the selection, or they went to the fallback.
    QCoro::Task<void> offer(PasteboardSnapshot formats, std::function<void(Pasteboard &)> writeInstead);
    void fallBack();
    void ownerChanged(const QVariantMap &options);
    void transfer(const QString &mimeType, uint serial);

    std::shared_ptr<MutterRemoteDesktop> session_;
    std::unique_ptr<Pasteboard> fallback_;
    std::chrono::milliseconds snapshotTimeLimit_;
    QList<QMetaObject::Connection> connections_;
    // What we offer while we own the clipboard; the types another owner offers otherwise.
    bool owning_ = false;
    PasteboardSnapshot own_;
    QStringList foreignTypes_;
    qint64 changeCount_ = 0;
    // While the fallback is in use, the change count follows its own as well (another
    // program's copy shows there only), from what it was at our last use.
    bool fallingBack_ = false;
    qint64 fallbackSeen_ = 0;
    // Last: the writes and transfers still running end first when this goes.
    TaskScope tasks_;
};

} // namespace wendle
