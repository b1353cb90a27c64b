#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace wendle {

// Whether this login session is the one in front of the user, as logind says on the system bus
// (Session.Active), followed through its change signal. Several users may be logged in at once,
// each with a session of their own, and every keyboard reaches every session's programs: the
// hold key must not start a recording in a session that is in the background. The session is
// the one logind gives the "auto" name: the process's own, or the user's graphical one for a
// program started outside it. Without logind, or where it knows no session of ours, the session
// counts as in front, always.
class LogindSession final : public QObject {
    Q_OBJECT

public:
    explicit LogindSession(QDBusConnection systemBus = QDBusConnection::systemBus(),
                           QObject *parent = nullptr);

    // In front until logind has said otherwise.
    bool isActive() const { return active_; }
    // The session's object path once found; empty before, and without logind.
    QString sessionPath() const { return path_; }

Q_SIGNALS:
    void activeChanged(bool active);

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated);

private:
    void findSession();
    void follow(const QString &path);
    void readActive();
    void setActive(bool active);
    void giveUp(const QString &why);

    QDBusConnection bus_;
    QString path_;
    bool active_ = true;
};

} // namespace wendle
