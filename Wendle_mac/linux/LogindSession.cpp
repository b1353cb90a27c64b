/*
 * Finds out whether the login session logind names "auto" is the active one, and keeps following
 * it, using only asynchronous D-Bus calls. The constructor starts a chain: findSession reads the
 * auto session's Id, asks the Manager for that session's object path, and hands it to follow.
 * follow subscribes to PropertiesChanged on that path and then reads Active once. After that,
 * onPropertiesChanged keeps the state current. Every change passes through setActive, the only
 * place that emits activeChanged. Any failure along the chain only logs, and active_ keeps its
 * initial true.
 */
#include "LogindSession.h"

#include "core/Logging.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <functional>

namespace wendle {

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Builds a Properties.Get call for one property of the Session interface at the given path.
// Nothing is sent until the message is passed to asyncCall.
QDBusMessage getProperty(const QString &path, const QString &name)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    call.setArguments({sessionInterface, name});
    return call;
}

// Each answer arrives on the main loop; the watcher goes with it, or with this object.
void onAnswer(QObject *owner, const QDBusPendingCall &call,
              const std::function<void(const QDBusPendingCall &)> &handle)
{
    // The connection's context is owner too. If owner is destroyed first, the watcher is destroyed
    // with it and handle never runs against a dead object.
    auto *watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, handle] {
        // deleteLater rather than delete, because the watcher is still emitting finished and
        // handle reads its reply on the next line.
        watcher->deleteLater();
        handle(*watcher);
    });
}

} // namespace

LogindSession::LogindSession(QDBusConnection systemBus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(systemBus))
{
    // With no system bus nothing is looked up. active_ stays true, so the hold key is never held
    // back.
    if (!bus_.isConnected()) {
        qCInfo(lcPlatform) << "login session: no system bus; the hold key acts in any session";
        return;
    }
    findSession();
}

void LogindSession::findSession()
{
    // The alias names a session by who asks; its signals come from the session's own path.
    onAnswer(this,
             bus_.asyncCall(
                 getProperty(QStringLiteral("/org/freedesktop/login1/session/auto"), QStringLiteral("Id"))),
             [this](const QDBusPendingCall &call) {
                 const QDBusPendingReply<QDBusVariant> id = call;
                 if (id.isError())
                     return giveUp(id.error().message());
                 // GetSession turns the Id into the session's real object path, which is the path
                 // that emits PropertiesChanged for Active.
                 QDBusMessage get = QDBusMessage::createMethodCall(
                     service, QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
                 get.setArguments({id.value().variant().toString()});
                 onAnswer(this, bus_.asyncCall(get), [this](const QDBusPendingCall &answer) {
                     const QDBusPendingReply<QDBusObjectPath> path = answer;
                     if (path.isError())
                         return giveUp(path.error().message());
                     follow(path.value().path());
                 });
             });
}

void LogindSession::follow(const QString &path)
{
    // path_ is set first because both the subscription and readActive's Get use it.
    path_ = path;
    // Listening before asking: a change between the two is not lost.
    bus_.connect(service, path_, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    qCInfo(lcPlatform).noquote() << "login session:" << path_;
    readActive();
}

void LogindSession::readActive()
{
    onAnswer(this, bus_.asyncCall(getProperty(path_, QStringLiteral("Active"))),
             [this](const QDBusPendingCall &call) {
                 const QDBusPendingReply<QDBusVariant> active = call;
                 // On an error the last known state stays in place. At first that state is true.
                 if (active.isError()) {
                     qCWarning(lcPlatform) << "login session: logind did not say whether it is in front:"
                                           << active.error().message();
                     return;
                 }
                 setActive(active.value().variant().toBool());
             });
}

void LogindSession::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                        const QStringList &invalidated)
{
    // PropertiesChanged arrives for every interface on the session path, and only the Session
    // interface carries Active.
    if (interface != sessionInterface)
        return;
    // A changed Active carries its new value and is used directly. An invalidated Active carries
    // no value, so it is fetched again with a fresh Get.
    if (const auto active = changed.constFind(QStringLiteral("Active")); active != changed.cend())
        setActive(active->toBool());
    else if (invalidated.contains(QStringLiteral("Active")))
        readActive();
}

void LogindSession::setActive(bool active)
{
    // Repeated values emit nothing. For example, a first reading of true while active_ is already
    // true stays silent, so listeners hear only real transitions.
    if (active == active_)
        return;
    active_ = active;
    qCInfo(lcPlatform) << "login session:" << (active ? "in front" : "in the background");
    Q_EMIT activeChanged(active);
}

// Only logs. active_ stays true and no session is followed afterwards.
void LogindSession::giveUp(const QString &why)
{
    qCInfo(lcPlatform).noquote() << QStringLiteral("login session: none known to logind (%1); the hold key "
                                                   "acts in any session")
                                        .arg(why);
}

} // namespace wendle
