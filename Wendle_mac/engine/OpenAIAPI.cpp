/*
 * Builds request addresses on the default host or on one named by the environment variable, checks
 * keys for the Authorization header, and reads the service's error text. baseURL reads the
 * variable on every call.
 */
#include "OpenAIAPI.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace wendle::openai {

namespace {

QUrl baseURL()
{
    const QByteArray configured = qgetenv(baseURLVariable);
    if (configured.isEmpty())
        return QUrl(QStringLiteral("https://api.openai.com"));
    const QUrl url(QString::fromUtf8(configured), QUrl::StrictMode);
    // A value that fails the check throws; it never falls back to the default host.
    if (!isServiceAddress(url)) {
        throw GenericError(QStringLiteral("The API address in %1 is not usable: it must be an https "
                                          "address, or http on this computer.")
                               .arg(QLatin1StringView(baseURLVariable)));
    }
    return url;
}

} // namespace

QUrl endpoint(const QString &path)
{
    QUrl url = baseURL();
    // Trailing slashes are dropped first: a base path "/proxy/" and path "/v1/models" give
    // "/proxy/v1/models"; the default host gives "/v1/models".
    QString prefix = url.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

bool isSendableKey(const QString &key)
{
    // An empty key has no character to fail and passes.
    for (const QChar c : key) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

HttpHeaders bearerHeaders(const QString &key)
{
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key.toLatin1()}};
}

std::optional<QString> serviceMessage(const QByteArray &body)
{
    // Bytes that are no JSON, or a missing object at either step, read as empty, so the chain ends
    // undefined and gives nothing.
    const QJsonValue message = QJsonDocument::fromJson(body)
                                   .object()
                                   .value(QLatin1StringView("error"))
                                   .toObject()
                                   .value(QLatin1StringView("message"));
    if (!message.isString())
        return std::nullopt;
    return message.toString();
}

} // namespace wendle::openai
