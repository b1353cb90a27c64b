#pragma once

#include "core/Task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <memory>

namespace wendle {

// A session of mutter's remote-desktop interface on the session bus (GNOME), with its
// clipboard, shared by the key poster and the clipboard that native Wayland programs read:
// mutter delivers the session's keys to whatever has the focus and lets it own the clipboard.
// It asks the user nothing: the interface serves the programs of the session. Started at first
// use; one that mutter ended is replaced at the next.
//
// Nothing here waits on the main thread: every call goes out at once and its answer is awaited,
// each within a time limit, so a slow or hung mutter holds up only the task that asked. Calls go
// out in the order they were made (those made while the session starts, once it runs), and
// mutter handles them in that order: a paste shortcut sent after the clipboard's new contents
// finds them there without waiting for the answer in between.
class MutterRemoteDesktop final : public QObject {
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

    // Starts a session with its clipboard unless one runs or is starting; returns at once.
    void start();
    // Ends when a session runs (starting one if none does), true, or when mutter refused or did
    // not answer in time, false; an ending token ends it early with CancellationError.
    QCoro::Task<bool> ready(CancellationToken token = {});
    // Calls a method of the session once it runs: mutter's answer, or an error when there is no
    // session or mutter did not answer within the time limit
    // (org.freedesktop.DBus.Error.NoReply).
    QCoro::Task<QDBusMessage> call(QString method, QVariantList arguments = {}, CancellationToken token = {});
    // Forgets a session whose calls fail, so that the next use starts another.
    void drop();

Q_SIGNALS:
    // A start ended, with a session running or without.
    void startEnded();
    // Whoever owns the clipboard changed: "mime-types" (the types it offers) and
    // "session-is-owner" (true when that is this session).
    void selectionOwnerChanged(const QVariantMap &options);
    // A program pastes from the clipboard this session owns: the data for mimeType is to be
    // written under serial.
    void selectionTransfer(const QString &mimeType, uint serial);

private Q_SLOTS:
    void onSelectionOwnerChanged(const QVariantMap &options);
    void onSelectionTransfer(const QString &mimeType, uint serial);
    void onClosed();

private:
    MutterRemoteDesktop(QDBusConnection bus, std::chrono::milliseconds callTimeLimit);
    QCoro::Task<bool> open(CancellationToken token);
    QCoro::Task<QDBusMessage> callMutter(QString path, QString interface, QString method,
                                         QVariantList arguments, CancellationToken token);
    void listen(bool on);

    QDBusConnection bus_;
    std::chrono::milliseconds callTimeLimit_;
    // The session's object path; empty while none runs.
    QString session_;
    bool starting_ = false;
    // Last: the start still running ends first when this goes.
    TaskScope tasks_;
};

} // namespace wendle
