#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace wendle {

// A session of mutter's remote-desktop interface on the session bus (GNOME), shared by the key
// poster and the clipboard that native Wayland programs read: mutter delivers the session's keys
// to whatever has the focus and lets it own the clipboard. It asks the user nothing: the
// interface serves the programs of the session. Made at first use; one that mutter ended is
// replaced at the next.
class MutterRemoteDesktop final : public QObject {
    Q_OBJECT
public:
    // Null when mutter's interface is not on the session bus.
    static std::shared_ptr<MutterRemoteDesktop> connect();
    ~MutterRemoteDesktop() override;

    // Makes and starts a session unless one runs; false when mutter refuses.
    bool start();
    // Calls a method of the running session, with a time limit.
    QDBusMessage call(const QString &method, const QVariantList &arguments = {});
    // Forgets a session whose calls fail, so that the next start() makes another.
    void drop();

Q_SIGNALS:
    // A new session runs: what was set up on the one before is gone.
    void started();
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
    MutterRemoteDesktop() = default;
    void listen(bool on);

    // The session's object path; empty while none runs.
    QString session_;
};

} // namespace wendle
