#pragma once

#include "core/Pasteboard.h"

#include <QMetaObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace wendle {

class MutterRemoteDesktop;

// The clipboard of a GNOME Wayland session as mutter itself keeps it, through the clipboard
// calls of its remote-desktop session: native Wayland and X programs alike paste from it. Our
// text becomes the selection before the call returns, so a paste shortcut sent after it reads
// our text; the X clipboard, which mutter copies over a moment later, could still hand a native
// program the contents before. Another owner's data is read with a time limit.
class MutterRemoteDesktopPasteboard final : public Pasteboard {
public:
    static constexpr std::chrono::milliseconds defaultSnapshotTimeLimit{300};

    // Starts the session and enables its clipboard, so that it follows every owner from now on;
    // null when mutter refuses either.
    static std::unique_ptr<MutterRemoteDesktopPasteboard> connect(
        std::shared_ptr<MutterRemoteDesktop> session,
        std::chrono::milliseconds snapshotTimeLimit = defaultSnapshotTimeLimit);
    ~MutterRemoteDesktopPasteboard() override;
    MutterRemoteDesktopPasteboard(const MutterRemoteDesktopPasteboard &) = delete;
    MutterRemoteDesktopPasteboard &operator=(const MutterRemoteDesktopPasteboard &) = delete;

    qint64 changeCount() override;
    PasteboardSnapshot snapshot() override;
    void writeText(const QString &text) override;
    void restore(const PasteboardSnapshot &snapshot) override;

private:
    MutterRemoteDesktopPasteboard(std::shared_ptr<MutterRemoteDesktop> session,
                                  std::chrono::milliseconds snapshotTimeLimit);
    bool enable();
    void offer(const PasteboardSnapshot &formats);
    void ownerChanged(const QVariantMap &options);
    void transfer(const QString &mimeType, uint serial);

    std::shared_ptr<MutterRemoteDesktop> session_;
    std::chrono::milliseconds snapshotTimeLimit_;
    QList<QMetaObject::Connection> connections_;
    bool enabled_ = false;
    // What we offer while we own the clipboard; the types another owner offers otherwise.
    bool owning_ = false;
    PasteboardSnapshot own_;
    QStringList foreignTypes_;
    qint64 changeCount_ = 0;
};

} // namespace wendle
