/*
 * Holds one libcanberra context made at construction; when creating it fails, play does nothing,
 * and a play that fails is only logged at debug level.
 */
#include "CanberraSoundPlayer.h"

#include "core/Logging.h"

#include <canberra.h>

namespace wendle {

CanberraSoundPlayer::CanberraSoundPlayer()
{
    if (ca_context_create(&context_) != CA_SUCCESS)
        context_ = nullptr;
    else
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Wendle", nullptr);
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (context_)
        ca_context_destroy(context_);
}

QString CanberraSoundPlayer::eventId(const QString &name)
{
    // Only "Tink" is translated: play("Tink") asks the theme for "complete", while any other name
    // goes in unchanged as the event id.
    if (name == u"Tink")
        return QStringLiteral("complete");
    return name;
}

void CanberraSoundPlayer::play(const QString &name)
{
    if (!context_)
        return;
    const QByteArray id = eventId(name).toUtf8();
    const int result = ca_context_play(context_, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
    if (result != CA_SUCCESS)
        qCDebug(lcPlatform) << "sound" << name << "not played:" << ca_strerror(result);
}

} // namespace wendle
