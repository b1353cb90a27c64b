#pragma once

#include "core/HttpClient.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace wendle::openai {

// The environment variable that points the program at another API host (a local server in
// tests, a proxy). Its value is a base URL: https, or plain http only for a loopback host.
inline constexpr char baseURLVariable[] = "WENDLE_OPENAI_BASE_URL";

// The URL of path on the API host. Throws GenericError when the configured host is not
// acceptable, so a key is never sent somewhere the user did not mean.
QUrl endpoint(const QString &path);

// Whether key can stand in an Authorization header: visible ASCII only. A line break,
// control character or white space would let a pasted key write headers of its own.
bool isSendableKey(const QString &key);

HttpHeaders bearerHeaders(const QString &key);

// The "message" of an {"error": {"message": "..."}} body, exactly as sent; nothing for any
// other body.
std::optional<QString> serviceMessage(const QByteArray &body);

// The error of E (TranscriptionError or OpenAIKeyValidationError) for an answer outside 2xx:
// 429 is quota, 401 the key, anything else the status; each with the service's message.
template <typename E>
[[noreturn]] void throwForStatus(const HttpResponse &response)
{
    std::optional<QString> message = serviceMessage(response.body);
    if (response.status == 429)
        throw E::quotaExceeded(std::move(message));
    if (response.status == 401)
        throw E::invalidKey(std::move(message));
    throw E::httpError(response.status, std::move(message));
}

} // namespace wendle::openai
