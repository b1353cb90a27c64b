/*
 * Uploads one recording to the OpenAI transcription endpoint as a multipart form and turns the
 * JSON answer into text. transcribe reads the whole file into memory and rejects an unsendable key
 * before any network use. It then builds the body with makeMultipartBody, sends it through the
 * shared HttpClient with a 30-second timeout, and hands the response to textFromAnswer.
 * prepareConnection warms a connection to the host that endpointURL gives, which the later request
 * takes.
 */
#include "TranscriptionClient.h"

#include "OpenAIAPI.h"
#include "TranscriptionError.h"

#include "core/HttpClient.h"
#include "core/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

using namespace std::chrono_literals;

namespace wendle {

TranscriptionClient::TranscriptionClient(QString apiKey, QString model, std::optional<QString> language,
                                         std::optional<QString> prompt)
    : apiKey_(std::move(apiKey))
    , model_(std::move(model))
    , language_(std::move(language))
    , prompt_(std::move(prompt))
{}

QUrl TranscriptionClient::endpointURL()
{
    return openai::endpoint(QStringLiteral("/v1/audio/transcriptions"));
}

void TranscriptionClient::prepareConnection()
{
    QUrl url;
    try {
        url = endpointURL();
    } catch (const Error &) {
        // The request itself will report the unusable host.
        return;
    }
    HttpClient::shared().preconnect(url);
}

QByteArray TranscriptionClient::makeMultipartBody(const QByteArray &audio, const QString &fileName,
                                                  const QString &boundary, const QString &model,
                                                  const std::optional<QString> &language,
                                                  const std::optional<QString> &prompt)
{
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    // Every part opens with this line; with boundary "Boundary-AB" it is "--Boundary-AB\r\n", and
    // the closing line adds "--" before its CRLF.
    const QByteArray delimiter = "--" + boundary.toUtf8() + crlf;
    auto textPart = [&](const char *name, const QString &value) {
        return delimiter + "Content-Disposition: form-data; name=\"" + name + "\"" + crlf + crlf
            + value.toUtf8() + crlf;
    };

    QByteArray body;
    // The 512 extra bytes cover the part headers and short text parts; a longer prompt only makes
    // the buffer grow.
    body.reserve(audio.size() + 512);
    body += delimiter;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"" + crlf;
    body += "Content-Type: audio/mp4" + crlf + crlf;
    body += audio;
    body += crlf;
    body += textPart("model", model);
    // An empty language or prompt is left out just like an absent one, so no empty field reaches
    // the service.
    if (language && !language->isEmpty())
        body += textPart("language", *language);
    if (prompt && !prompt->isEmpty())
        body += textPart("prompt", *prompt);
    body += "--" + boundary.toUtf8() + "--" + crlf;
    return body;
}

QCoro::Task<QString> TranscriptionClient::transcribe(QUrl audioFile, CancellationToken token)
{
    QFile file(audioFile.toLocalFile());
    // An unreadable file fails before the key is checked or anything is sent.
    if (!file.open(QIODevice::ReadOnly))
        throw GenericError(QStringLiteral("The recording could not be read: ") + file.errorString());
    const QByteArray audio = file.readAll();
    file.close();

    // A key that would break the header line never leaves the computer; to the user it is an
    // unusable key.
    if (!openai::isSendableKey(apiKey_))
        throw TranscriptionError::invalidKey();

    // A fresh random boundary per request makes it unlikely to occur inside the audio bytes.
    const QString boundary =
        QStringLiteral("Boundary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = endpointURL();
    request.timeout = 30s;
    request.headers = openai::bearerHeaders(apiKey_);
    request.headers.append(
        {QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary.toUtf8()});
    // Only the last path segment goes into the form as the file name, so the local folder is not
    // sent.
    request.body = makeMultipartBody(audio, QFileInfo(audioFile.path()).fileName(), boundary, model_,
                                     language_, prompt_);
    qCDebug(lcTiming, "body built");

    HttpClient &http = HttpClient::shared();
    HttpResponse response;
    try {
        // Named (GCC 12, see Task.h).
        auto sending = http.send(std::move(request), std::move(token));
        response = co_await std::move(sending);
        qCDebug(lcTiming, "answer received");
    } catch (const NotHttpResponseError &) {
        throw TranscriptionError::badResponse();
    }

    co_return textFromAnswer(response);
}

QString TranscriptionClient::textFromAnswer(const HttpResponse &response)
{
    // Any status outside 200 through 299, such as 401 or 413, goes to openai::throwForStatus to
    // become a TranscriptionError.
    if (response.status < 200 || response.status > 299)
        openai::throwForStatus<TranscriptionError>(response);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    // Both malformed JSON and valid JSON that is not an object, such as a bare array, give the
    // format message.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw GenericError(
            QStringLiteral("The data couldn't be read because it isn't in the correct format."));
    const QJsonValue text = document.object().value(QLatin1StringView("text"));
    // A missing or null "text" gives the missing message, a number gives the format message, and
    // an empty string is returned as it is.
    if (text.isUndefined() || text.isNull())
        throw GenericError(QStringLiteral("The data couldn't be read because it is missing."));
    if (!text.isString())
        throw GenericError(
            QStringLiteral("The data couldn't be read because it isn't in the correct format."));
    return text.toString();
}

} // namespace wendle
