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

// The clipboard of a GNOME Wayland session. While a paste into a native program holds mutter's
// remote-desktop session (MutterRemoteDesktop::hold), the text goes out as the selection of
// mutter's own clipboard through the session's clipboard calls, at once and ahead of any paste
// shortcut sent after it, which therefore reads our text; the X clipboard, which mutter copies
// over a moment later, could still hand a native program the contents before. Another owner's
// data is read with a time limit, and nothing waits on the main thread.
//
// Everything else goes through the X clipboard (fallback), which mutter copies to native
// programs whatever has the focus: every write while no paste holds the session, and every
// restore, so that nothing of the user's stays in a session that ends. What the session still
// offers when nothing holds it any more is moved there before it stops, and when mutter ends it
// (a lock, the indicator's stop button), at once. Where mutter refuses the session or our
// selection, or does not answer in time, the text goes there too.
class MutterRemoteDesktopPasteboard final : public Pasteboard {
public:
    static constexpr std::chrono::milliseconds defaultSnapshotTimeLimit{300};
    // How long a move to the X clipboard waits for mutter to take it over from the session.
    static constexpr std::chrono::milliseconds takeOverTimeLimit{1000};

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
    // Puts the formats on the X clipboard; while the session offers ours, ends once mutter has
    // taken them over from it (or after takeOverTimeLimit).
    QCoro::Task<void> writeToX(PasteboardSnapshot formats, CancellationToken token);
    // writeToX in our own scope, as moving_.
    TaskHandle moveToX(PasteboardSnapshot formats);
    void ownerChanged(const QVariantMap &options);
    void transfer(const QString &mimeType, uint serial);
    void sessionClosed();
    // Forgets what we offered, and with it its bytes.
    void dropOwn();
    // Our write to the X clipboard is its contents now.
    void noteXWrite();

    std::shared_ptr<MutterRemoteDesktop> session_;
    std::unique_ptr<Pasteboard> fallback_;
    std::chrono::milliseconds snapshotTimeLimit_;
    QList<QMetaObject::Connection> connections_;
    // What the session offers while it owns mutter's clipboard; the types another owner
    // offers otherwise.
    bool owning_ = false;
    PasteboardSnapshot own_;
    QStringList foreignTypes_;
    qint64 changeCount_ = 0;
    // The X clipboard's change count when we last looked: while no session of ours follows
    // mutter's clipboard, another program's copy shows there (mutter copies every owner).
    qint64 fallbackSeen_ = 0;
    // Whether our last write to the X clipboard still is the clipboard's contents: no owner came
    // after it there.
    bool xHoldsOurs_ = false;
    // The last move to the X clipboard (a restore, or what the session offered), while it is
    // newer than what the session offers.
    TaskHandle moving_;
    // Last: the writes and transfers still running end first when this goes.
    TaskScope tasks_;
};

} // namespace wendle
