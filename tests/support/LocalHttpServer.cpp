/*
 * Serves scripted HTTP/1.1 replies on loopback at a port the system picks, over plain TCP or TLS.
 * Each connection buffers its bytes until the head and the Content-Length body are complete. The
 * parsed request is then recorded and matched to a handler by exact method and query-free path.
 * answer() then writes the reply at once, holds it until releaseHeld(), trickles it on a timer,
 * cuts it short or never answers.
 */
#include "LocalHttpServer.h"

#include "TestSupport.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace wendle::test {

namespace {

// Gives the phrase for the status line; any code not listed here gets the placeholder Status.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 204:
        return QByteArrayLiteral("No Content");
    case 206:
        return QByteArrayLiteral("Partial Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 307:
        return QByteArrayLiteral("Temporary Redirect");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 429:
        return QByteArrayLiteral("Too Many Requests");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    default:
        return QByteArrayLiteral("Status");
    }
}

// Header names are compared case-insensitively and the first match wins. found tells an absent
// header apart from one that is present with an empty value.
QByteArray headerOf(const HttpHeaders &headers, QByteArrayView name, bool *found = nullptr)
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return value;
        }
    }
    if (found)
        *found = false;
    return {};
}

} // namespace

QByteArray RecordedRequest::path() const
{
    // Strips the query from the target: /v1/models?limit=5 gives /v1/models, and a target without
    // ? comes back whole.
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    return headerOf(headers, name);
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    bool found = false;
    headerOf(headers, name, &found);
    return found;
}

ScriptedReply ScriptedReply::with(int status, QByteArray body, HttpHeaders headers)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

ScriptedReply ScriptedReply::json(int status, QByteArray body)
{
    return with(status, std::move(body), {{"Content-Type", "application/json"}});
}

ScriptedReply ScriptedReply::held(int status, QByteArray body)
{
    ScriptedReply reply = with(status, std::move(body));
    reply.mode = Mode::held;
    return reply;
}

ScriptedReply ScriptedReply::hang()
{
    ScriptedReply reply;
    reply.mode = Mode::hang;
    return reply;
}

ScriptedReply ScriptedReply::slowBody(int status, QByteArray body, qsizetype chunkSize,
                                      std::chrono::milliseconds chunkDelay)
{
    ScriptedReply reply = with(status, std::move(body));
    reply.mode = Mode::slowBody;
    // A chunk size below one is raised to one, so every timeout moves further through the body.
    reply.chunkSize = std::max<qsizetype>(1, chunkSize);
    reply.chunkDelay = chunkDelay;
    return reply;
}

ScriptedReply ScriptedReply::dropMidBody(int status, QByteArray body, qsizetype bytesBeforeDrop)
{
    ScriptedReply reply = with(status, std::move(body));
    reply.mode = Mode::dropMidBody;
    // chunkSize here is the number of body bytes written before the connection closes.
    reply.chunkSize = bytesBeforeDrop;
    return reply;
}

ScriptedReply ScriptedReply::dropWithoutAnswer()
{
    ScriptedReply reply;
    reply.mode = Mode::dropWithoutAnswer;
    return reply;
}

ScriptedReply ScriptedReply::raw(QByteArray bytes)
{
    // The status is never used: raw bytes go out exactly as given, with no status line or headers.
    ScriptedReply reply = with(0, std::move(bytes));
    reply.mode = Mode::raw;
    return reply;
}

// QSslServer emits pendingConnectionAvailable once the handshake is done, so connections are taken
// only when they are encrypted.
LocalHttpServer::LocalHttpServer(const QSslConfiguration &tls)
    : server_(new QSslServer(this))
    , tls_(true)
{
    static_cast<QSslServer *>(server_)->setSslConfiguration(tls);
    // Port 0 lets the system choose a free port. If listening fails, qFatal aborts the whole test
    // run.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        qFatal("LocalHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(server_->errorString()));
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &LocalHttpServer::onNewConnection);
}

LocalHttpServer::LocalHttpServer()
    : server_(new QTcpServer(this))
{
    if (!server_->listen(QHostAddress::LocalHost, 0))
        qFatal("LocalHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(server_->errorString()));
    connect(server_, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

LocalHttpServer::~LocalHttpServer() = default;

void LocalHttpServer::route(const QByteArray &method, const QByteArray &path, ScriptedReply reply)
{
    route(method, path, [reply](const RecordedRequest &) { return reply; });
}

void LocalHttpServer::route(const QByteArray &method, const QByteArray &path, Handler handler)
{
    // A later route for the same method and path replaces the earlier one.
    routes_[{method, path}] = std::move(handler);
}

quint16 LocalHttpServer::port() const
{
    return server_->serverPort();
}

QUrl LocalHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? u"https" : u"http").arg(port()));
}

QUrl LocalHttpServer::url(const QString &path) const
{
    QUrl result = baseUrl();
    result.setPath(path);
    return result;
}

bool LocalHttpServer::waitForRequests(qsizetype count, std::chrono::milliseconds timeout)
{
    // This spins the event loop, so connections are still served while it waits. It returns true
    // once at least count requests have been recorded.
    return spinUntil([&] { return requests_.size() >= count; }, timeout);
}

quint16 LocalHttpServer::unusedPort()
{
    // Bind, note the port and let it go: nothing else on loopback takes it in the meantime.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        // Each socket gets the next connection number, starting at 0, together with an empty read
        // buffer. The number is copied into its recorded request.
        buffers_[socket] = {connections_++, {}};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.erase(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto found = buffers_.find(socket);
    if (found == buffers_.end())
        return;
    QByteArray &buffer = found->second.second;
    buffer += socket->readAll();

    // Nothing is parsed until the blank line that ends the head has arrived; partial data waits in
    // the buffer for the next readyRead.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RecordedRequest request;
    request.connection = found->second.first;
    // For GET /models?x=1 HTTP/1.1 the method is GET and the target is /models?x=1; the protocol
    // version is ignored.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with one in first place, are skipped. Values are trimmed, and
        // a repeated name keeps every entry in order.
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // A missing or non-numeric Content-Length reads as 0, which means an empty body. With a head
    // ending at index 100 and a length of 20, 124 bytes must be buffered before parsing goes on.
    const qsizetype bodyLength = request.header("Content-Length").toLongLong();
    if (buffer.size() < headEnd + 4 + bodyLength)
        return;
    request.body = buffer.mid(headEnd + 4, bodyLength);
    buffer.clear();
    // One request per connection: later bytes on it are ignored.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    requests_.append(request);
    // A request with no route is still recorded, and it is answered with 404.
    auto route = routes_.find({request.method, request.path()});
    const ScriptedReply reply = route != routes_.end()
        ? route->second(request)
        : ScriptedReply::with(404, QByteArrayLiteral("not found"));
    answer(socket, reply);
}

int LocalHttpServer::releaseHeld()
{
    // held_ is emptied first. Entries whose socket is gone are skipped but still counted in the
    // returned number.
    const auto held = std::exchange(held_, {});
    for (const auto &[socket, reply] : held) {
        if (!socket)
            continue;
        ScriptedReply now = reply;
        // The mode is forced to respond, so the held reply is written whole.
        now.mode = ScriptedReply::Mode::respond;
        answer(socket, now);
    }
    return int(held.size());
}

void LocalHttpServer::answer(QTcpSocket *socket, const ScriptedReply &reply)
{
    // A hang never writes or closes; the connection stays open until the peer closes it or the
    // server is destroyed.
    if (reply.mode == ScriptedReply::Mode::hang)
        return;
    if (reply.mode == ScriptedReply::Mode::held) {
        held_.append({socket, reply});
        return;
    }
    // Both modes write the body bytes alone and then close. dropWithoutAnswer has an empty body,
    // so the client sees the connection close with no reply.
    if (reply.mode == ScriptedReply::Mode::dropWithoutAnswer || reply.mode == ScriptedReply::Mode::raw) {
        socket->write(reply.body);
        socket->disconnectFromHost();
        return;
    }

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // Content-Length always states the full body, even for dropMidBody, so the client can tell
    // that the body was cut short.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";

    switch (reply.mode) {
    case ScriptedReply::Mode::respond:
        socket->write(head + reply.body);
        socket->disconnectFromHost();
        return;
    case ScriptedReply::Mode::dropMidBody:
        socket->write(head + reply.body.left(reply.chunkSize));
        socket->disconnectFromHost();
        return;
    case ScriptedReply::Mode::slowBody: {
        socket->write(head);
        // The timer is a child of the socket and dies with it, and sent persists across timeouts.
        // With a 10-byte body and chunks of 4, the writes are 4, 4 and then 2, after which the
        // connection closes.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, reply] {
            socket->write(reply.body.mid(*sent, reply.chunkSize));
            *sent += reply.chunkSize;
            if (*sent >= reply.body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(reply.chunkDelay);
        return;
    }
    case ScriptedReply::Mode::hang:
    case ScriptedReply::Mode::held:
    case ScriptedReply::Mode::dropWithoutAnswer:
    case ScriptedReply::Mode::raw:
        return;
    }
}

} // namespace wendle::test
