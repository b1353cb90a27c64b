#pragma once

#include "core/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

namespace wendle::test {

// What the server received: method, target (path and query as sent), headers as sent, body.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    HttpHeaders headers;
    QByteArray body;
    // The connection it came on, counted from 0 in the order the server accepted them.
    int connection = -1;

    QByteArray path() const;
    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// How the server answers one request.
struct ScriptedReply {
    enum class Mode {
        respond,
        hang,
        slowBody,
        dropMidBody,
        held,
        dropWithoutAnswer,
        raw
    };

    Mode mode = Mode::respond;
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    // slowBody: the body goes out in chunks of chunkSize bytes, chunkDelay apart.
    // dropMidBody: chunkSize bytes go out, then the connection is closed.
    qsizetype chunkSize = 0;
    std::chrono::milliseconds chunkDelay{0};

    static ScriptedReply with(int status, QByteArray body, HttpHeaders headers = {});
    static ScriptedReply json(int status, QByteArray body);
    // Reads the request and never answers.
    static ScriptedReply hang();
    // Answers with status and body once the test calls LocalHttpServer::releaseHeld.
    static ScriptedReply held(int status, QByteArray body = {});
    static ScriptedReply slowBody(int status, QByteArray body, qsizetype chunkSize,
                                  std::chrono::milliseconds chunkDelay);
    // Announces the whole body's length, sends bytesBeforeDrop of it and closes.
    static ScriptedReply dropMidBody(int status, QByteArray body, qsizetype bytesBeforeDrop);
    // Reads the request and closes the connection without a byte of answer.
    static ScriptedReply dropWithoutAnswer();
    // Sends bytes exactly as given, no status line or headers added, and closes.
    static ScriptedReply raw(QByteArray bytes);
};

// A scripted HTTP/1.1 server on 127.0.0.1 (a free port), run by the test's event loop. It
// records every request and answers by route (method and path, query ignored); an unrouted
// request gets 404. Each answer closes its connection.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    LocalHttpServer();
    // Speaks HTTPS with tls's certificate and key; its base URL is "https://127.0.0.1:<port>".
    explicit LocalHttpServer(const QSslConfiguration &tls);
    ~LocalHttpServer() override;

    void route(const QByteArray &method, const QByteArray &path, ScriptedReply reply);
    void route(const QByteArray &method, const QByteArray &path, Handler handler);

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    QUrl url(const QString &path) const;

    const QList<RecordedRequest> &requests() const { return requests_; }
    // Connections accepted so far (for HTTPS: with the handshake done), whether or not a
    // request came on them.
    int connectionCount() const { return connections_; }
    // Connections the client has not closed yet (each answer closes its own too).
    int openConnectionCount() const { return int(buffers_.size()); }
    void clearRequests() { requests_.clear(); }
    // Spins the event loop until count requests have arrived.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Sends the held answers, in the order their requests arrived; returns how many.
    int releaseHeld();
    int heldCount() const { return int(held_.size()); }

    // A loopback port on which nothing listens, for refused connections.
    static quint16 unusedPort();

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const ScriptedReply &reply);

    QTcpServer *server_;
    std::map<std::pair<QByteArray, QByteArray>, Handler> routes_;
    QList<RecordedRequest> requests_;
    std::map<QTcpSocket *, std::pair<int, QByteArray>> buffers_;
    int connections_ = 0;
    bool tls_ = false;
    QList<std::pair<QPointer<QTcpSocket>, ScriptedReply>> held_;
};

} // namespace wendle::test
