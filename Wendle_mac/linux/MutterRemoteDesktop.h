#pragma once

#include "core/Task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

namespace wendle {

// A session of mutter's remote-desktop interface on the session bus (GNOME), with its
// clipboard, shared by the key poster and the clipboard that native Wayland programs read:
// mutter delivers the session's keys to whatever has the focus and lets it own the clipboard.
// It asks the user nothing: the interface serves the programs of the session.
//
// GNOME Shell shows its "screen is being shared" indicator in the top bar for as long as any
// such session runs (and for at least 5 s), whose stop button ends every session; a lock ends
// them too and refuses new ones until the unlock. So a session runs only while a paste into a
// native program holds it: the first hold starts one, and once the last hold goes, what the
// session offered on the clipboard is handed over (mutter drops it with the session) and the
// session is stopped. A session mutter ended is not used again by the holds made before; the
// next hold starts a new one.
//
// Nothing here waits on the main thread: every call goes out at once and its answer is awaited,
// each within a time limit, so a slow or hung mutter holds up only the task that asked. Calls go
// out in the order they were made (those made while the session starts, once it runs), and
// mutter handles them in that order: a paste shortcut sent after the clipboard's new contents
// finds them there without waiting for the answer in between.
class MutterRemoteDesktop final : public QObject, public std::enable_shared_from_this<MutterRemoteDesktop> {
    Q_OBJECT
public:
    // Bounded: a compositor that does not answer must not hold the delivery for the bus's
    // default 25 seconds.
    static constexpr std::chrono::milliseconds defaultCallTimeLimit{2000};

    // Null when mutter's interface is not on the bus.
    static std::shared_ptr<MutterRemoteDesktop> connect(
        QDBusConnection bus = QDBusConnection::sessionBus(),
        std::chrono::milliseconds callTimeLimit = defaultCallTimeLimit);
    ~MutterRemoteDesktop() override;

    // Keeps a session running for as long as the returned value is kept, starting one unless
    // one runs or is starting; returns at once.
    std::shared_ptr<void> hold();
    // Whether a hold keeps a session that mutter has not ended since: only then do the clipboard
    // and the keys go through it.
    bool isHeld() const;
    // Ends once the held session runs, true, or when there is none (nothing holds it, mutter
    // refused, did not answer in time or ended it), false; an ending token ends it early with
    // CancellationError. Starts nothing.
    QCoro::Task<bool> ready(CancellationToken token = {});
    // Calls a method of the session once it runs, held or being handed over: mutter's answer,
    // or an error when there is no session or mutter did not answer within the time limit
    // (org.freedesktop.DBus.Error.NoReply).
    QCoro::Task<QDBusMessage> call(QString method, QVariantList arguments = {}, CancellationToken token = {});
    // Whether a session runs with its clipboard, held or being handed over: mutter tells it of
    // every change of the clipboard's owner.
    bool runs() const { return !session_.isEmpty() && !starting_; }
    // Whether the session owns mutter's clipboard, as mutter said last.
    bool ownsClipboard() const { return ownsClipboard_; }
    // Runs before a session that nothing holds any more is stopped, and the stop waits for the
    // task it returns: the session's clipboard offer ends with the session.
    void setHandover(std::function<TaskHandle()> handover);

Q_SIGNALS:
    // A start ended, with a session running or without.
    void startEnded();
    // Whoever owns the clipboard changed: "mime-types" (the types it offers) and
    // "session-is-owner" (true when that is this session).
    void selectionOwnerChanged(const QVariantMap &options);
    // A program pastes from the clipboard this session owns: the data for mimeType is to be
    // written under serial.
    void selectionTransfer(const QString &mimeType, uint serial);
    // mutter ended the session (a lock, the indicator's stop button, a restart of its own):
    // whatever the session offered on the clipboard has gone with it.
    void closed();

private Q_SLOTS:
    void onSelectionOwnerChanged(const QVariantMap &options, const QDBusMessage &message);
    void onSelectionTransfer(const QString &mimeType, uint serial, const QDBusMessage &message);
    void onClosed(const QDBusMessage &message);

private:
    MutterRemoteDesktop(QDBusConnection bus, std::chrono::milliseconds callTimeLimit);
    void start();
    void release();
    QCoro::Task<bool> open(CancellationToken token);
    QCoro::Task<QDBusMessage> callMutter(QString path, QString interface, QString method,
                                         QVariantList arguments, CancellationToken token);
    void listen(bool on);

    QDBusConnection bus_;
    std::chrono::milliseconds callTimeLimit_;
    // The session's object path; empty while none runs.
    QString session_;
    bool starting_ = false;
    bool ownsClipboard_ = false;
    int holds_ = 0;
    // mutter ended the session while it was held: those holds keep none.
    bool ended_ = false;
    std::function<TaskHandle()> handover_;
    // Last: the start and stop still running end first when this goes.
    TaskScope tasks_;
};

} // namespace wendle
