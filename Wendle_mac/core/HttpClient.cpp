#include "HttpClient.h"

#include "Clock.h"
#include "NetworkError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QIODevice>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace wendle {

namespace {

struct Exchange {
    std::chrono::nanoseconds lastActivity{};
    bool timedOut = false;
    bool tooLarge = false;
    qint64 written = 0;
    QString writeError;
};

// Aborting emits finished at once, which would resume the awaiting coroutine inside the
// caller of abort (a cancel or the time-out task); from the event loop it resumes cleanly.
void abortLater(QNetworkReply *reply)
{
    QMetaObject::invokeMethod(
        reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QNetworkRequest::RedirectPolicy redirectPolicyFor(const HttpRequest &request)
{
    // Following a redirect would send the body a second time.
    if (!request.followRedirects || !request.body.isEmpty())
        return QNetworkRequest::ManualRedirectPolicy;
    for (const auto &[name, value] : request.headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0)
            return QNetworkRequest::SameOriginRedirectPolicy;
    }
    return QNetworkRequest::NoLessSafeRedirectPolicy;
}

// A request body that goes out at most once. Qt's HTTP/1 channel sends a request again, body
// and all, when its connection closes before an answer arrives (about 20 ms later, up to twice):
// a POST that the server has already received would reach it again. Qt rewinds the body before
// such a resend; refusing the rewind makes it fail the request instead (ContentReSendError).
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data)
        : data_(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return data_.size(); }
    // An answer has begun: a rewind now comes from Qt's handling of the status (a 307 or 308
    // rewinds even when the redirect is not followed), never from a lost connection.
    void noteAnswer() { answered_ = true; }

    bool seek(qint64 position) override
    {
        if (position < offset_ && started_ && !answered_) {
            rewindRefused_ = true;
            return false;
        }
        if (position < 0 || position > data_.size() || !QIODevice::seek(position))
            return false;
        offset_ = position;
        return true;
    }
    bool rewindRefused() const { return rewindRefused_; }

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, data_.size() - offset_);
        if (count <= 0)
            return data_.size() == offset_ ? 0 : -1;
        std::memcpy(out, data_.constData() + offset_, size_t(count));
        offset_ += count;
        started_ = true;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 offset_ = 0;
    bool started_ = false;
    bool answered_ = false;
    bool rewindRefused_ = false;
};

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

QString NotHttpResponseError::errorDescription() const
{
    return QStringLiteral("The server's answer was not an HTTP response.");
}

bool isServiceAddress(const QUrl &url)
{
    const QString host = url.host();
    const QHostAddress address(host);
    const bool onThisComputer = host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
        || (!address.isNull() && address.isLoopback());
    return url.isValid() && !host.isEmpty()
        && (url.scheme() == QStringLiteral("https")
            || (url.scheme() == QStringLiteral("http") && onThisComputer))
        && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

QString AnswerTooLargeError::errorDescription() const
{
    return QStringLiteral("The server's answer was too large (more than %1 bytes).").arg(limit_);
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

// The managers of clients that are still there when the application object goes.
struct LiveManagers {
    QList<QPointer<QNetworkAccessManager>> managers;
    bool deletedWithTheApplication = false;
};

LiveManagers &liveManagers()
{
    static LiveManagers live;
    return live;
}

// Deletes them while the application object is still whole, and then delivers what their
// HTTP threads posted to this one as they ended: deleted later, with the application's
// children, Qt sometimes left a thread's objects and those events behind for good.
void deleteLiveManagers()
{
    // Their requests first: a task waiting on one must see it aborted, not deleted.
    endApplicationTasks();
    LiveManagers &live = liveManagers();
    live.deletedWithTheApplication = false;
    for (const QPointer<QNetworkAccessManager> &manager : std::exchange(live.managers, {}))
        delete manager.data();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

HttpClient::HttpClient()
    : manager_(new QNetworkAccessManager(QCoreApplication::instance()))
{
    LiveManagers &live = liveManagers();
    live.managers.removeIf([](const QPointer<QNetworkAccessManager> &manager) { return manager.isNull(); });
    live.managers.append(manager_);
    if (!live.deletedWithTheApplication && QCoreApplication::instance()) {
        qAddPostRoutine(deleteLiveManagers);
        live.deletedWithTheApplication = true;
    }
}

HttpClient::~HttpClient()
{
    delete manager_;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, CancellationToken token)
{
    return run(std::move(request), nullptr, {}, std::move(token));
}

QCoro::Task<HttpResponse> HttpClient::download(HttpRequest request, QIODevice *sink, HttpProgress progress,
                                               CancellationToken token)
{
    return run(std::move(request), sink, std::move(progress), std::move(token));
}

void HttpClient::preconnect(const QUrl &url)
{
    if (!manager_ || !url.isValid())
        return;
    if (url.scheme() == QLatin1StringView("https")) {
        // A request may go over HTTP/2, so Qt files its connection apart from HTTP/1-only
        // ones: the prepared connection is offered HTTP/2 too, or no request would take it.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setAllowedNextProtocols(
            {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        manager_->connectToHostEncrypted(url.host(), quint16(url.port(443)), tls);
    } else if (url.scheme() == QLatin1StringView("http"))
        manager_->connectToHost(url.host(), quint16(url.port(80)));
}

QCoro::Task<HttpResponse> HttpClient::run(HttpRequest request, QIODevice *sink, HttpProgress progress,
                                          CancellationToken token)
{
    token.checkCancelled();
    if (!manager_)
        throw NetworkError(NetworkError::Code::cancelled, QStringLiteral("application is quitting"));

    QNetworkRequest qRequest(request.url);
    for (const auto &[name, value] : request.headers)
        qRequest.setRawHeader(name, value);
    qRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirectPolicyFor(request));

    OneShotBody *body = nullptr;
    if (!request.body.isEmpty()) {
        body = new OneShotBody(std::move(request.body));
        qRequest.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    }
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        body ? manager_->sendCustomRequest(qRequest, request.method, body)
             : manager_->sendCustomRequest(qRequest, request.method));
    if (body) {
        body->setParent(reply.get());
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, body, &OneShotBody::noteAnswer);
    }
    QPointer<QNetworkReply> guard(reply.get());

    auto exchange = std::make_shared<Exchange>();
    exchange->lastActivity = Clock::shared().monotonic();
    auto touch = [exchange] { exchange->lastActivity = Clock::shared().monotonic(); };
    // A body that goes to the sink may be as large as the request allows; one kept in memory
    // is held to the JSON limit as well.
    const qint64 sinkLimit = std::max<qint64>(request.maxAnswerSize, 0);
    const qint64 keptLimit = std::min(sinkLimit, HttpRequest::jsonAnswerLimit);
    auto limitOf = [sink, sinkLimit, keptLimit](const QNetworkReply *answer) {
        return sink && isSuccess(statusOf(answer)) ? sinkLimit : keptLimit;
    };
    auto refuse = [exchange, guard] {
        if (exchange->tooLarge || !guard)
            return;
        exchange->tooLarge = true;
        abortLater(guard);
    };
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), touch);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), touch);
    // A length announced beyond the limit is refused before its body is read.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [guard, limitOf, refuse] {
        const QVariant length = guard ? guard->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid() && length.toLongLong() > limitOf(guard))
            refuse();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [touch, guard, progress, sink, limitOf, refuse](qint64 received, qint64 total) {
                         touch();
                         if (guard && received > limitOf(guard))
                             refuse();
                         if (progress && sink && guard && isSuccess(statusOf(guard)))
                             progress(received, total);
                     });
    if (sink) {
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                         [guard, sink, exchange, sinkLimit, refuse] {
                             if (!guard || !isSuccess(statusOf(guard)) || !exchange->writeError.isEmpty()
                                 || exchange->tooLarge)
                                 return;
                             const QByteArray chunk = guard->readAll();
                             // Not a byte past the limit reaches the sink.
                             if (exchange->written + chunk.size() > sinkLimit) {
                                 refuse();
                                 return;
                             }
                             if (sink->write(chunk) != chunk.size()) {
                                 exchange->writeError = sink->errorString();
                                 abortLater(guard);
                             }
                             exchange->written += chunk.size();
                         });
    }

    // The time-out is ours: Qt's transfer time-out ends the reply as "cancelled", which would
    // make a silent server look like a user's cancel. The watchdog belongs to this request's
    // frame and ends with it, however the frame ends.
    OwnedTask watchdog;
    watchdog = spawnTask([exchange, guard,
                          timeout = request.timeout](CancellationToken watchToken) -> QCoro::Task<void> {
        for (;;) {
            const auto due = exchange->lastActivity + timeout;
            const auto now = Clock::shared().monotonic();
            if (now >= due)
                break;
            // Named (GCC 12, see Task.h).
            auto sleeping =
                Clock::shared().sleep(std::chrono::ceil<std::chrono::milliseconds>(due - now), watchToken);
            co_await std::move(sleeping);
        }
        if (guard && !guard->isFinished()) {
            exchange->timedOut = true;
            abortLater(guard);
        }
    });
    // Aborting finishes the reply, which resumes this frame: from the event loop, or at once
    // when the caller's owner is going and no event loop will run before it has gone.
    // The callback is removed before this frame moves on, so the token it names is still there.
    const int cancelId = token.onCancel([guard, &token] {
        token.resumeCancelled([guard] {
            if (QNetworkReply *waiting = guard.data())
                waiting->abort();
        });
    });

    co_await reply.get();
    // At once: the watchdog touches nothing of the caller's, and an event loop may not run
    // again before the caller's owner has gone.
    watchdog.end();
    token.removeOnCancel(cancelId);

    token.checkCancelled();
    if (exchange->tooLarge)
        throw AnswerTooLargeError(limitOf(reply.get()));
    if (!exchange->writeError.isEmpty())
        throw GenericError(QStringLiteral("The download could not be written: ") + exchange->writeError);

    // The connection closed before an answer and the request was not sent again: to the caller
    // it is the lost connection it was.
    if (body && body->rewindRefused())
        throw NetworkError(NetworkError::Code::networkConnectionLost, reply->errorString());

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt numbers its transport and proxy failures below 200; from 200 on it only restates the
    // HTTP status, which the caller reads from the response.
    const bool transportFailed = error != QNetworkReply::NoError && int(error) < 200;
    if (transportFailed)
        throw NetworkError::fromReply(error, reply->errorString(), exchange->timedOut);
    // Qt takes any number from a status line ("HTTP/1.1 000", "HTTP/1.1 1000"); HTTP's own
    // statuses are three digits from 100 to 599.
    if (!status.isValid() || status.toInt() < 100 || status.toInt() > 599) {
        throw NotHttpResponseError(status.isValid() ? QStringLiteral("status %1").arg(status.toInt())
                                                    : reply->errorString());
    }

    HttpResponse response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    const QByteArray rest = reply->readAll();
    // The last of the body may have come with the end of the answer, before a check.
    if ((sink && isSuccess(response.status) ? exchange->written : 0) + rest.size() > limitOf(reply.get()))
        throw AnswerTooLargeError(limitOf(reply.get()));
    if (sink && isSuccess(response.status)) {
        if (sink->write(rest) != rest.size())
            throw GenericError(QStringLiteral("The download could not be written: ") + sink->errorString());
    } else {
        response.body = rest;
    }
    co_return response;
}

} // namespace wendle
