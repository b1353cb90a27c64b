#pragma once

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace wendle::test {

// A session bus of the test's own, with no services to activate: nothing appears on it unasked
// (no accessibility bus launcher), and names taken on it (mutter's, say) do not clash with the
// shared test bus. Its connections are closed and the daemon ended when it goes.
class PrivateBus {
public:
    PrivateBus()
    {
        // The stock session configuration, less its service folders.
        QFile stock(QStringLiteral("/usr/share/dbus-1/session.conf"));
        stock.open(QIODevice::ReadOnly);
        QByteArray text = stock.readAll();
        text.replace("<standard_session_servicedirs />", "");
        text.replace("unix:tmpdir=/tmp", "unix:dir=" + folder_.path().toUtf8());
        QFile config(folder_.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(text);
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        daemon_.waitForReadyRead(5000);
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus()
    {
        for (const QString &name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(2000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isUp() const { return !address_.isEmpty(); }
    // For a program started on it, as its DBUS_SESSION_BUS_ADDRESS.
    const QString &address() const { return address_; }
    // A connection of its own, as another process would have.
    QDBusConnection connect(const QString &name)
    {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

} // namespace wendle::test
