#include "AccessibilitySwitch.h"

#include "core/Logging.h"

#include <QDBusError>
#include <QDBusMessage>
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
        if (!g_settings_set_boolean(settings, "toolkit-accessibility", TRUE))
            qCWarning(lcPlatform) << "accessibility: the desktop setting is not writable";
        g_settings_sync();
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
}

} // namespace

State state(QDBusConnection sessionBus)
{
    QDBusMessage ask = propertiesCall(u"Get"_s);
    ask << u"org.a11y.Status"_s << u"IsEnabled"_s;
    const QDBusMessage reply = sessionBus.call(ask, QDBus::Block, callTimeoutMs);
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
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool() ? State::enabled
                                                                                   : State::disabled;
}

bool isEnabled(QDBusConnection sessionBus)
{
    return state(std::move(sessionBus)) == State::enabled;
}

void enable(QDBusConnection sessionBus)
{
    QDBusMessage set = propertiesCall(u"Set"_s);
    set << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = sessionBus.call(set, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qCWarning(lcPlatform) << "accessibility: the bus did not take the switch:" << reply.errorMessage();
    rememberInGnomeSettings();
}

} // namespace wendle::AccessibilitySwitch
