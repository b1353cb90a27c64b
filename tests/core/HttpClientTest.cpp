/*
 * Exercises the shared HttpClient against local scripted servers. It covers request and response
 * round trips, prepared connections, redirects that must not carry an Authorization key elsewhere,
 * time-outs on a fake clock, cancellation, transport failures, bodies never sent twice, malformed
 * statuses, streamed downloads and answer size limits. Most requests are awaited directly with
 * test::await. RunningRequest spawns one as a task when a test must step the clock or cancel it
 * mid-wait. The servers record what they receive and on which connection, so after draining events
 * a test can count what really reached them.
 */
#include "core/HttpClient.h"
#include "core/NetworkError.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "support/ThrowAwayTls.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace wendle {
namespace {

using test::LocalHttpServer;
using test::ScriptedReply;

// Builds a request with a five-second time-out unless one is given; tests set the method and body
// themselves for POST routes.
HttpRequest get(const QUrl &url, std::chrono::milliseconds timeout = 5s)
{
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

// Runs a request as a task, so a test can step the clock or cancel while it waits.
struct RunningRequest {
    // Filled in by the task: the response when send succeeds, otherwise the caught error.
    std::optional<HttpResponse> response;
    ErrorPtr error;
    // The spawned task, through which tests cancel it, end it or check that it has finished.
    TaskHandle task;

    explicit RunningRequest(HttpRequest request)
    {
        // The lambda captures this, so the RunningRequest must stay in place for as long as the
        // task runs.
        task = spawnTask([this, request](CancellationToken token) -> QCoro::Task<void> {
            try {
                // Named (GCC 12, see Task.h).
                auto sending = HttpClient::shared().send(request, token);
                response = co_await std::move(sending);
            } catch (...) {
                // Any exception, cancellation included, is kept as an ErrorPtr for the test to
                // inspect with errorAs.
                error = currentError();
            }
        });
    }
    bool wait()
    {
        // Spins the event loop until the task finishes; returns false if spinUntil gives up first.
        return test::spinUntil([this] { return task.isFinished(); });
    }
};

TEST(HttpClientTest, SendsTheRequestAndReturnsStatusHeadersAndBody)
{
    LocalHttpServer server;
    server.route("POST", "/echo", ScriptedReply::with(201, "made", {{"X-Answer", "42"}}));

    HttpRequest request = get(server.url(QStringLiteral("/echo")));
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer k"}, {"Content-Type", "application/octet-stream"}};
    // Five bytes with a NUL, a CRLF and 0xff; the explicit length keeps the NUL, so the body is
    // checked byte for byte on arrival.
    request.body = QByteArray("\x00\x01\r\n\xff", 5);
    const HttpResponse response = test::await(HttpClient::shared().send(request));

    EXPECT_EQ(response.status, 201);
    // Asked for in lower case though the server sent X-Answer, so response header lookup ignores
    // case.
    EXPECT_EQ(response.header("x-answer"), "42");
    EXPECT_EQ(response.body, "made");
    ASSERT_EQ(server.requests().size(), 1);
    const auto &received = server.requests().front();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path(), "/echo");
    EXPECT_EQ(received.header("Authorization"), "Bearer k");
    EXPECT_EQ(received.body, request.body);
}

// Qt keeps HTTP/2-capable connections apart from HTTP/1-only ones: a TLS connection opened
// without offering HTTP/2 would sit beside the request that opens a new one.
TEST(HttpClientTest, APreparedConnectionCarriesTheNextRequestAndNothingBefore)
{
    test::ThrowAwayTls tls;
    ASSERT_TRUE(tls.isReady()) << "openssl could not make a certificate";
    // The same check runs over plain HTTP and over TLS with a throwaway certificate.
    for (const bool https : {false, true}) {
        SCOPED_TRACE(https ? "https" : "http");
        std::unique_ptr<LocalHttpServer> server = https
            ? std::make_unique<LocalHttpServer>(tls.serverConfiguration())
            : std::make_unique<LocalHttpServer>();
        server->route("POST", "/upload", ScriptedReply::with(200, "ok"));

        HttpClient::shared().preconnect(server->url(QStringLiteral("/upload")));
        // preconnect only opens a connection, so the server sees one connection and no request.
        ASSERT_TRUE(test::spinUntil([&] { return server->connectionCount() == 1; }));
        // Lets anything the preconnect might have sent arrive before checking that nothing did.
        test::drainEvents();
        EXPECT_TRUE(server->requests().isEmpty()) << "nothing is sent ahead";

        HttpRequest request = get(server->url(QStringLiteral("/upload")));
        request.method = "POST";
        request.body = "audio";
        EXPECT_EQ(test::await(HttpClient::shared().send(request)).status, 200);
        ASSERT_EQ(server->requests().size(), 1);
        // Connection 0 is the one preconnect opened, so no second connection was made for the
        // POST.
        EXPECT_EQ(server->requests()[0].connection, 0) << "the request took the prepared connection";
        EXPECT_EQ(server->connectionCount(), 1);
    }
}

TEST(HttpClientTest, ErrorStatusesAreResponsesNotFailures)
{
    LocalHttpServer server;
    server.route("GET", "/gone", ScriptedReply::with(500, "broken"));
    const HttpResponse response =
        test::await(HttpClient::shared().send(get(server.url(QStringLiteral("/gone")))));
    // A 500 comes back as an ordinary response with its body; send does not throw for it.
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "broken");
}

TEST(HttpClientTest, ARedirectIsReturnedAndTheKeyGoesNowhereElse)
{
    LocalHttpServer server;
    LocalHttpServer elsewhere;
    elsewhere.route("GET", "/steal", ScriptedReply::with(200, "thanks"));
    server.route(
        "GET", "/start",
        ScriptedReply::with(307, {}, {{"Location", elsewhere.url(QStringLiteral("/steal")).toEncoded()}}));

    HttpRequest request = get(server.url(QStringLiteral("/start")));
    request.headers = {{"Authorization", "Bearer secret"}};
    const HttpResponse response = test::await(HttpClient::shared().send(request));

    // followRedirects is left off, so the 307 itself is the response.
    EXPECT_EQ(response.status, 307);
    // A followed redirect would have been answered, and so recorded, before send() returned.
    test::drainEvents();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(HttpClientTest, FollowedRedirectsStayOnTheOriginWhenAKeyIsSent)
{
    LocalHttpServer server;
    LocalHttpServer elsewhere;
    elsewhere.route("GET", "/file", ScriptedReply::with(200, "payload"));
    server.route(
        "GET", "/start",
        ScriptedReply::with(302, {}, {{"Location", elsewhere.url(QStringLiteral("/file")).toEncoded()}}));

    HttpRequest anonymous = get(server.url(QStringLiteral("/start")));
    // Without a key, the redirect to another origin is followed and its body returned.
    anonymous.followRedirects = true;
    EXPECT_EQ(test::await(HttpClient::shared().send(anonymous)).body, "payload");

    HttpRequest keyed = anonymous;
    keyed.headers = {{"Authorization", "Bearer secret"}};
    // With an Authorization header, the same cross-origin redirect fails instead, and elsewhere
    // still holds only the anonymous request.
    EXPECT_THROW(test::await(HttpClient::shared().send(keyed)), Error);
    EXPECT_EQ(elsewhere.requests().size(), 1);
}

TEST(HttpClientTest, ASilentServerTimesOutAsATimeOutNotACancel)
{
    test::FakeClock clock;
    LocalHttpServer server;
    server.route("GET", "/hang", ScriptedReply::hang());

    RunningRequest running(get(server.url(QStringLiteral("/hang")), 8s));
    ASSERT_TRUE(server.waitForRequests(1));
    // In virtual time, 7.9 s of the 8 s time-out pass; the request must still be waiting.
    clock.advance(7900ms);
    test::drainEvents();
    EXPECT_FALSE(running.task.isFinished());
    // Another 200 ms brings it to 8.1 s, past the time-out.
    clock.advance(200ms);
    ASSERT_TRUE(running.wait());

    const auto *error = errorAs<NetworkError>(running.error);
    ASSERT_NE(error, nullptr);
    // The time-out is reported as a NetworkError with timedOut, not as a CancellationError.
    EXPECT_EQ(error->code(), NetworkError::Code::timedOut);
}

TEST(HttpClientTest, CancellingAbortsTheRequestWithACancellationError)
{
    LocalHttpServer server;
    server.route("GET", "/hang", ScriptedReply::hang());

    RunningRequest running(get(server.url(QStringLiteral("/hang"))));
    ASSERT_TRUE(server.waitForRequests(1));
    // Cancelling the token aborts the waiting request, which ends with a CancellationError.
    running.task.cancel();
    ASSERT_TRUE(running.wait());
    EXPECT_NE(errorAs<CancellationError>(running.error), nullptr);
}

// The owner of the request goes: the reply is aborted and the request's frame and its
// watchdog end inside end(), with no event loop after it.
TEST(HttpClientTest, EndingTheTaskAbortsTheRequestAndItsWatchdogAtOnce)
{
    test::FakeClock clock;
    LocalHttpServer server;
    server.route("GET", "/hang", ScriptedReply::hang());

    RunningRequest running(get(server.url(QStringLiteral("/hang"))));
    ASSERT_TRUE(server.waitForRequests(1));
    // The one pending sleep on the fake clock is the request's time-out watchdog.
    ASSERT_EQ(clock.pendingSleeps(), 1) << "the watchdog waits";
    // end() finishes the task at once, with no event processing, so the checks below see its final
    // state.
    running.task.end();
    EXPECT_TRUE(running.task.isFinished());
    EXPECT_NE(errorAs<CancellationError>(running.error), nullptr);
    // The watchdog's sleep was finished too, not left suspended on the clock.
    EXPECT_EQ(clock.unfinishedSleeps(), 0);
}

TEST(HttpClientTest, TransportFailuresKeepTheirKind)
{
    LocalHttpServer server;
    // The reply closes the connection partway through a 1000-byte body.
    server.route("GET", "/drop", ScriptedReply::dropMidBody(200, QByteArray(1000, 'x'), 10));

    const struct {
        const char *name;
        QUrl url;
        NetworkError::Code code;
    } cases[] = {
        {"refused", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(LocalHttpServer::unusedPort())),
         NetworkError::Code::cannotConnectToHost},
        {"dropped mid-body", server.url(QStringLiteral("/drop")), NetworkError::Code::networkConnectionLost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            test::await(HttpClient::shared().send(get(c.url)));
            ADD_FAILURE() << "no failure";
        } catch (const NetworkError &error) {
            EXPECT_EQ(error.code(), c.code);
            // Every failure also carries a readable description.
            EXPECT_FALSE(error.errorDescription().isEmpty());
        }
    }
}

TEST(HttpClientTest, ABodyIsSentOnceEvenWhenTheConnectionDropsBeforeTheAnswer)
{
    // Qt's own reaction to each of these is to send the request again on a new connection.
    const struct {
        const char *name;
        ScriptedReply reply;
    } cases[] = {
        {"closed without a byte", ScriptedReply::dropWithoutAnswer()},
        {"closed after the status line", ScriptedReply::raw("HTTP/1.1 200 OK\r\n")},
        {"not HTTP at all", ScriptedReply::raw("220 mail.example.com ESMTP\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        server.route("POST", "/upload", c.reply);
        HttpRequest request = get(server.url(QStringLiteral("/upload")));
        request.method = "POST";
        // A 64 KiB POST body, so a second copy at the server would show up as a second recorded
        // request.
        request.body = QByteArray(64 * 1024, 'a');
        try {
            test::await(HttpClient::shared().send(request));
            ADD_FAILURE() << "no failure";
        } catch (const NetworkError &error) {
            // Each way of closing before a usable answer is reported as networkConnectionLost.
            EXPECT_EQ(error.code(), NetworkError::Code::networkConnectionLost);
        }
        // Qt's resend, had there been one, reached the server before the reply failed: what is
        // still queued of it is delivered here.
        test::drainEvents();
        // Only one request arrived, so the body was not sent again.
        EXPECT_EQ(server.requests().size(), 1);
    }
}

TEST(HttpClientTest, AnAnswerWithoutAnHttpStatusIsNotAResponse)
{
    // 000 and 600 lie outside 100-599, while 99 and 1000 are not three digits.
    for (const QByteArray status : {"000", "99", "600", "1000"}) {
        SCOPED_TRACE(status.constData());
        LocalHttpServer server;
        server.route("GET", "/x",
                     ScriptedReply::raw("HTTP/1.1 " + status
                                        + " Odd\r\nContent-Length: 2\r\n"
                                          "Connection: close\r\n\r\nab"));
        // Content-Length and Connection: close make the answer complete, so only the status line
        // makes it invalid.
        EXPECT_THROW(test::await(HttpClient::shared().send(get(server.url(QStringLiteral("/x"))))),
                     NotHttpResponseError);
    }
}

TEST(HttpClientTest, DownloadStreamsTheBodyWithProgress)
{
    LocalHttpServer server;
    QByteArray payload;
    // 4000 bytes cycling through 0..250, so a misplaced or repeated piece changes the content.
    for (int i = 0; i < 4000; ++i)
        payload += char(i % 251);
    // A slow body, so progress is reported more than once; at least two reports are expected.
    server.route("GET", "/file", ScriptedReply::slowBody(200, payload, 1000, 40ms));
    server.route("GET", "/missing", ScriptedReply::with(404, "no such file"));

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QList<std::pair<qint64, qint64>> reports;
    const HttpResponse response = test::await(HttpClient::shared().download(
        get(server.url(QStringLiteral("/file"))), &sink, [&](qint64 received, qint64 total) {
            reports.append({received, total});
        }));
    EXPECT_EQ(response.status, 200);
    // A download writes the body to the sink and leaves response.body empty.
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(sink.data(), payload);
    ASSERT_GE(reports.size(), 2);
    // The last report has received and total both at the full 4000 bytes.
    EXPECT_EQ(reports.back(), std::make_pair(qint64(payload.size()), qint64(payload.size())));

    QBuffer untouched;
    untouched.open(QIODevice::WriteOnly);
    const HttpResponse missing = test::await(
        HttpClient::shared().download(get(server.url(QStringLiteral("/missing"))), &untouched, {}));
    EXPECT_EQ(missing.status, 404);
    // The 404's body is returned in memory, and nothing is written to the sink.
    EXPECT_EQ(missing.body, "no such file");
    EXPECT_TRUE(untouched.data().isEmpty());
}

TEST(HttpClientTest, AFailedWriteEndsTheDownload)
{
    LocalHttpServer server;
    server.route("GET", "/file", ScriptedReply::with(200, "payload"));
    QBuffer readOnly;
    // Writing to a buffer opened read-only fails, and the download throws GenericError.
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_THROW(
        test::await(HttpClient::shared().download(get(server.url(QStringLiteral("/file"))), &readOnly, {})),
        GenericError);
}

// An answer, in memory or to a sink, larger than the request takes.
struct TooLargeCase {
    const char *name;
    bool download;
    // The byte limit set on the request as maxAnswerSize.
    qint64 maxAnswerSize;
    ScriptedReply reply;
    // An answer of the largest size that passes.
    int fittingStatus;
    qint64 fittingSize;
};

// Lets gtest name a case by its name in failure messages.
void PrintTo(const TooLargeCase &c, std::ostream *out)
{
    *out << c.name;
}

// Without a length, the body ends when the connection closes.
ScriptedReply unannounced(int status, qint64 size)
{
    // There is no Content-Length, so the client learns the size only by counting what arrives
    // before the close.
    return ScriptedReply::raw(QByteArray("HTTP/1.1 ") + QByteArray::number(status)
                              + " X\r\nConnection: close\r\n\r\n" + QByteArray(size, 'x'));
}

class AnswerSize : public ::testing::TestWithParam<TooLargeCase> {};

// A server that sends more than asked for, whether it says so in advance or not, fails the
// request as too large, and nothing past the limit reaches the sink; an answer of exactly the
// limit passes.
TEST_P(AnswerSize, AnAnswerPastTheLimitFailsAndOneAtItPasses)
{
    const TooLargeCase &c = GetParam();
    LocalHttpServer server;
    server.route("GET", "/answer", c.reply);
    server.route("GET", "/fits", ScriptedReply::with(c.fittingStatus, QByteArray(c.fittingSize, 'y')));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    auto request = [&](const char *path) {
        HttpRequest r = get(server.url(QString::fromLatin1(path)));
        r.maxAnswerSize = c.maxAnswerSize;
        // By case, the same request runs as a download into sink or as a send into memory.
        return c.download ? HttpClient::shared().download(r, &sink, {}) : HttpClient::shared().send(r);
    };
    try {
        test::await(request("/answer"));
        ADD_FAILURE() << "the answer was taken";
    } catch (const AnswerTooLargeError &error) {
        EXPECT_EQ(
            error.errorDescription(),
            QStringLiteral("The server's answer was too large (more than %1 bytes).").arg(error.limit()));
    }
    // Whatever reached the sink before the failure stays within the limit.
    EXPECT_LE(sink.data().size(), c.maxAnswerSize);
    // Empties and rewinds the sink, so the fitting answer is measured on its own.
    sink.buffer().clear();
    sink.seek(0);
    const HttpResponse fits = test::await(request("/fits"));
    EXPECT_EQ(fits.status, c.fittingStatus);
    // The fitting answer is in body for a send and in the sink for a download, so the sum equals
    // the limit either way.
    EXPECT_EQ(fits.body.size() + sink.data().size(), c.fittingSize);
}

// HttpRequest's limit for answers kept in memory, used below as the JSON case limit.
const qint64 jsonLimit = HttpRequest::jsonAnswerLimit;
// Cases: JSON one byte over the limit, with a length and without one; a 500 body of 1001 bytes
// over a limit of 1000; downloads over 100000, announced by one byte or unannounced at 300000. The
// last case is a 404 download of jsonLimit + 1 bytes, which fails though the request allows 64
// times that, since its error body is kept in memory.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerSize,
    ::testing::Values(
        TooLargeCase{"JsonWithItsLength", false, jsonLimit,
                     ScriptedReply::json(200, QByteArray(jsonLimit + 1, '{')), 200, jsonLimit},
        TooLargeCase{"JsonWithoutALength", false, jsonLimit, unannounced(200, jsonLimit + 1), 200, jsonLimit},
        TooLargeCase{"ErrorStatus", false, 1000, ScriptedReply::with(500, QByteArray(1001, 'e')), 500, 1000},
        TooLargeCase{"DownloadWithItsLength", true, 100000, ScriptedReply::with(200, QByteArray(100001, 'd')),
                     200, 100000},
        TooLargeCase{"DownloadWithoutALength", true, 100000, unannounced(200, 300000), 200, 100000},
        TooLargeCase{"DownloadsErrorBodyInMemory", true, 64 * jsonLimit, unannounced(404, jsonLimit + 1), 404,
                     jsonLimit}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
} // namespace wendle
