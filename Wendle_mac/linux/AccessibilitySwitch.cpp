/*
 * Reads and sets the session's accessibility flag, the IsEnabled property of org.a11y.Status,
 * through the bus launcher's standard D-Bus Properties interface. state() and askState() send the
 * same Get message and read the reply through stateIn(), so the blocking and awaited paths sort
 * replies alike. enable() sends Set without waiting, then stores the choice in GNOME's settings.
 */
#include "AccessibilitySwitch.h"

#include "core/Logging.h"
#include "core/Task.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <gio/gio.h>

using namespace Qt::StringLiterals;

namespace wendle::AccessibilitySwitch {

namespace {

constexpr int callTimeoutMs = 500;

QDBusMessage propertiesCall(const QString &method)
{
    return QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                          u"org.freedesktop.DBus.Properties"_s, method);
}

// GNOME keeps the switch in a setting that the bus launcher follows at every login.
void rememberInGnomeSettings()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, "toolkit-accessibility")) {
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        // False means the key is not writable; the only result is a warning.
        if (!g_settings_set_boolean(settings, "toolkit-accessibility", TRUE))
            qCWarning(lcPlatform) << "accessibility: the desktop setting is not writable";
        g_settings_sync();
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
}

QDBusMessage askIsEnabled()
{
    QDBusMessage ask = propertiesCall(u"Get"_s);
    ask << u"org.a11y.Status"_s << u"IsEnabled"_s;
    return ask;
}

State stateIn(const QDBusMessage &reply)
{
    // Only NoReply and Timeout count as no answer; any other error, such as no launcher on the
    // bus, falls through and reads as disabled.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType error = QDBusError(reply).type();
        if (error == QDBusError::NoReply || error == QDBusError::Timeout) {
            qCWarning(lcPlatform) << "accessibility: the bus launcher did not answer within" << callTimeoutMs
                                  << "ms";
            return State::noAnswer;
        }
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return State::disabled;
    // The Get reply wraps the value in a variant, and a value that does not convert to true reads
    // as disabled.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool() ? State::enabled
                                                                                   : State::disabled;
}

} // namespace

State state(QDBusConnection sessionBus)
{
    return stateIn(sessionBus.call(askIsEnabled(), QDBus::Block, callTimeoutMs));
}

QCoro::Task<State> askState(QDBusConnection sessionBus, CancellationToken token)
{
    // Qt ends the call with NoReply once the limit has passed.
    QDBusPendingCallWatcher watcher(sessionBus.asyncCall(askIsEnabled(), callTimeoutMs));
    // A call that has already finished needs no wait, so its reply is read at once.
    if (!watcher.isFinished()) {
        // Named (GCC 12, see Task.h).
        auto answering = waitForSignal(&watcher, &QDBusPendingCallWatcher::finished, token);
        co_await std::move(answering);
    }
    co_return stateIn(watcher.reply());
}

bool isEnabled(QDBusConnection sessionBus)
{
    return state(std::move(sessionBus)) == State::enabled;
}

void enable(QDBusConnection sessionBus)
{
    QDBusMessage set = propertiesCall(u"Set"_s);
    set << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true));
    // The watcher is on the heap because this function returns before the answer comes; the
    // finished handler frees it with deleteLater.
    auto *pending = new QDBusPendingCallWatcher(sessionBus.asyncCall(set, callTimeoutMs));
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *call) {
        if (call->isError())
            qCWarning(lcPlatform) << "accessibility: the bus did not take the switch:"
                                  << call->error().message();
        call->deleteLater();
    });
    // Runs at once, whether or not the bus later accepts the Set.
    rememberInGnomeSettings();
}

} // namespace wendle::AccessibilitySwitch
