// Prints, never asserts: fn release -> text of a cloud dictation whose speech service is a
// round trip away (an HTTPS server on 127.0.0.1 behind a proxy that holds every chunk 50 ms
// each way), with the connection prepared when the recording starts and without. The engine
// is the real one over the fakes of its other services.

#include "engine/Settings.h"
#include "support/DictationFakes.h"
#include "support/FakeOpenAIHost.h"
#include "support/ProcessLoad.h"
#include "support/ScopedEnvironment.h"
#include "support/ThrowAwayTls.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;

namespace {

constexpr auto oneWay = 50ms;
constexpr int runs = 7;

// Passes bytes between each client and the upstream port, every chunk oneWay late and in
// order, the closing too. The loopback's own TCP handshake is not delayed, so what a prepared
// connection saves here is the TLS handshake alone; a real network adds the TCP round trip.
class DelayProxy : public QObject {
public:
    explicit DelayProxy(quint16 upstream)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this, upstream] {
            while (QTcpSocket *client = server_.nextPendingConnection()) {
                client->setParent(this);
                auto *server = new QTcpSocket(this);
                server->connectToHost(QHostAddress::LocalHost, upstream);
                relay(client, server);
                relay(server, client);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    static void relay(QTcpSocket *from, QTcpSocket *to)
    {
        connect(from, &QTcpSocket::readyRead, to, [from, to] {
            QTimer::singleShot(oneWay, to, [to, chunk = from->readAll()] { to->write(chunk); });
        });
        connect(from, &QTcpSocket::disconnected, to,
                [to] { QTimer::singleShot(oneWay, to, [to] { to->disconnectFromHost(); }); });
    }
    QTcpServer server_;
};

class CloudDictationBenchmark : public ::testing::Test, public DictationFakes {};

TEST_F(CloudDictationBenchmark, ReleaseToTextWithAndWithoutAPreparedConnection)
{
    ThrowAwayTls trust;
    ASSERT_TRUE(trust.isReady()) << "openssl could not make a certificate";
    LocalHttpServer service(trust.serverConfiguration());
    service.route("POST", "/v1/audio/transcriptions",
                  ScriptedReply::json(200, QByteArrayLiteral(R"({"text":"Hello from far away."})")));
    DelayProxy proxy(service.port());
    ScopedEnvironment baseURL(openai::baseURLVariable,
                              QByteArrayLiteral("https://127.0.0.1:") + QByteArray::number(proxy.port()));
    saveApiKey(QStringLiteral("sk-benchmark"));
    defaults->set(Settings::transcriptionMode.key(), QStringLiteral("onlineOnly"));
    // Five seconds of speech at the recorder's 32 kbit/s.
    recorder->setFileContents(QByteArray(20000, 'a'));
    realCloud = true;

    std::vector<double> prepared, cold;
    int reused = 0;
    for (int i = 0; i < 2 * runs; ++i) {
        const bool prepare = i % 2 == 0;
        const int connectionsBefore = service.connectionCount();
        // The fakes prepare the real connection only while realCloud is on.
        realCloud = prepare;
        record();
        realCloud = true;
        // A hold lasts longer than the handshake.
        if (prepare) {
            ASSERT_TRUE(spinUntil([&] { return service.connectionCount() > connectionsBefore; }));
        }
        spinFor(300ms);

        QElapsedTimer timer;
        timer.start();
        const QString text = test::await(manager->stopAndTranscribe());
        (prepare ? prepared : cold).push_back(double(timer.nsecsElapsed()) / 1e6);
        ASSERT_EQ(text, u"Hello from far away.");
        if (prepare && service.connectionCount() == connectionsBefore + 1)
            ++reused;
    }
    std::printf("\n[benchmark] cloud dictation, HTTPS service %lld ms away each way, %d runs each, median\n",
                qlonglong(oneWay.count()), runs);
    std::printf("[benchmark]   fn release -> text, connection prepared at the start: %6.1f ms "
                "(%d of %d requests took the prepared connection)\n",
                median(prepared), reused, runs);
    std::printf("[benchmark]   fn release -> text, new connection after the release: %6.1f ms\n",
                median(cold));
    std::fflush(stdout);
}

} // namespace
