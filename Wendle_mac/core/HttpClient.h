#pragma once

#include "Error.h"
#include "Shared.h"
#include "Task.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

class QIODevice;

namespace wendle {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // Idle time-out: the request fails with NetworkError::timedOut when nothing is sent or
    // received for this long.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // Off by default, so a 3xx comes back as the response. When on, only redirects that keep
    // the origin are followed if the request carries an Authorization header, since Qt would
    // forward that header to any host. A request with a body is sent at most once: it never
    // follows a redirect, and a connection that closes before the answer fails it as
    // NetworkError::networkConnectionLost rather than sending it again.
    bool followRedirects = false;
    // The largest body the request takes: past it, announced or received, the request is
    // aborted and fails with AnswerTooLargeError, so a server cannot fill the memory (or, for
    // download(), the disk). The default is for JSON answers; a download sets the size it
    // expects. A body kept in memory (any answer of send(), a non-2xx one of download()) is held
    // to the default at most.
    static constexpr qint64 jsonAnswerLimit = 4 << 20;
    qint64 maxAnswerSize = jsonAnswerLimit;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    // Empty for download(): the body went to the sink. A non-2xx body is kept here instead.
    QByteArray body;

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

// An answer that is not an HTTP response: the server answered, but with no HTTP status (one
// from 100 to 599) that a caller could act on.
class NotHttpResponseError final : public ErrorBase<NotHttpResponseError> {
public:
    explicit NotHttpResponseError(QString detail = {})
        : detail_(std::move(detail))
    {}
    // What was received instead, for logs.
    const QString &detail() const { return detail_; }
    QString errorDescription() const override;

private:
    QString detail_;
};

// An answer whose body is larger than the request's maxAnswerSize.
class AnswerTooLargeError final : public ErrorBase<AnswerTooLargeError> {
public:
    explicit AnswerTooLargeError(qint64 limit)
        : limit_(limit)
    {}
    qint64 limit() const { return limit_; }
    QString errorDescription() const override;

private:
    qint64 limit_;
};

// Whether url may be the address of a service that we send requests to: https, or plain http
// to this computer only (a local server, as the tests run), with no user name, password, query
// or fragment of its own. Plain http elsewhere would carry the key and the user's audio, or
// the models, where anyone on the way can read and change them.
bool isServiceAddress(const QUrl &url);

// Bytes received so far and the total announced by the server (-1 when unknown).
using HttpProgress = std::function<void(qint64 received, qint64 total)>;

// A thin coroutine client over QNetworkAccessManager, used on the main thread. An answer with
// any HTTP status is a response; no answer throws NetworkError, an answer without an HTTP
// status NotHttpResponseError; a cancelled token aborts the request and throws
// CancellationError. Time-outs run on Clock::shared(), so tests step them.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Shared<HttpClient>, which the composition root installs.
    static HttpClient &shared() { return Shared<HttpClient>::get(); }

    QCoro::Task<HttpResponse> send(HttpRequest request, CancellationToken token = {});

    // Writes a 2xx body into sink as it arrives (a failed write aborts with an error) and
    // reports progress; any other status keeps its body in the response.
    QCoro::Task<HttpResponse> download(HttpRequest request, QIODevice *sink, HttpProgress progress,
                                       CancellationToken token = {});

    // Opens a connection to url's host (TCP, and TLS for https) that the next request to it
    // takes, so its handshakes are paid ahead of time; nothing is sent. Qt closes it again if
    // no request comes while it idles.
    void preconnect(const QUrl &url);

private:
    QCoro::Task<HttpResponse> run(HttpRequest request, QIODevice *sink, HttpProgress progress,
                                  CancellationToken token);
    // Owned by the application object too, which deletes it first when the client is a shared
    // one that lives to the end of the process.
    QPointer<QNetworkAccessManager> manager_;
};

} // namespace wendle
