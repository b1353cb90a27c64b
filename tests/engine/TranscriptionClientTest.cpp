/*
 * Tests TranscriptionClient's multipart body builder directly, its upload against a local fake of
 * the OpenAI host, and openai::endpoint's base URL rules. The server fixture writes fixed audio
 * bytes to a file in a temporary folder during SetUp. It routes scripted replies for the
 * transcription path and transcribes through a copy of a client built with a key, model, language
 * and prompt. Tests then inspect what the fake server recorded, such as headers, bodies and
 * request counts, and map each scripted answer to returned text or to a specific error and
 * description. Timeouts run on a fake clock.
 */
#include "engine/TranscriptionClient.h"
#include "core/NetworkError.h"
#include "engine/TranscriptionError.h"
#include "support/FakeClock.h"
#include "support/FakeOpenAIHost.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace wendle {
namespace {

using test::ScriptedReply;

// Fixed boundary for the direct body test. The server tests instead read back the boundary the
// client chose from its Content-Type header.
const QString boundary = QStringLiteral("Boundary-0F4E8C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B");

TEST(TranscriptionClientTest, MultipartBodyIsExactlyTheFormWithItsOptionalFields)
{
    // Audio that looks like a delimiter and ends in CRLF must pass through untouched.
    const QByteArray audio("\x00\x01--Boundary\r\n\xff", 15);
    // Expected parts in order: the file part with its filename and audio/mp4 type, then the model
    // field. The optional language and prompt parts follow, and tail closes the form with the
    // boundary plus two dashes.
    const QByteArray head = "--" + boundary.toUtf8()
        + "\r\n"
          "Content-Disposition: form-data; name=\"file\"; filename=\"rec.m4a\"\r\n"
          "Content-Type: audio/mp4\r\n\r\n"
        + audio
        + "\r\n"
          "--"
        + boundary.toUtf8()
        + "\r\n"
          "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
          "gpt-4o-mini-transcribe\r\n";
    const QByteArray language = "--" + boundary.toUtf8()
        + "\r\n"
          "Content-Disposition: form-data; name=\"language\"\r\n\r\nde\r\n";
    const QByteArray prompt = "--" + boundary.toUtf8()
        + "\r\n"
          "Content-Disposition: form-data; name=\"prompt\"\r\n\r\nWendle, Qt\r\n";
    const QByteArray spacesPrompt = "--" + boundary.toUtf8()
        + "\r\n"
          "Content-Disposition: form-data; name=\"prompt\"\r\n\r\n   \r\n";
    const QByteArray tail = "--" + boundary.toUtf8() + "--\r\n";

    // Cases show that an empty string is dropped like an absent field, while a whitespace-only
    // prompt is sent as given.
    const struct {
        const char *name;
        std::optional<QString> language;
        std::optional<QString> prompt;
        QByteArray expected;
    } cases[] = {
        {"both present", QStringLiteral("de"), QStringLiteral("Wendle, Qt"), head + language + prompt + tail},
        {"both absent", std::nullopt, std::nullopt, head + tail},
        {"both empty", QString(), QString(), head + tail},
        {"language only", QStringLiteral("de"), QString(), head + language + tail},
        {"white-space prompt is sent", QString(), QStringLiteral("   "), head + spacesPrompt + tail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranscriptionClient::makeMultipartBody(audio, QStringLiteral("rec.m4a"), boundary,
                                                         QStringLiteral("gpt-4o-mini-transcribe"), c.language,
                                                         c.prompt),
                  c.expected);
    }
}

class TranscriptionClientServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The file's name is also what the body must carry as its filename in the test below.
        audioPath = dir.filePath(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.m4a"));
        QFile file(audioPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(audio);
    }

    // The default key is the one the Authorization check expects. Other keys are passed in to test
    // refused keys.
    TranscriptionClient client(const QString &key = QStringLiteral("sk-test-key")) const
    {
        return TranscriptionClient(key, QStringLiteral("gpt-4o-transcribe"), QStringLiteral("en"),
                                   QStringLiteral("Wendle"));
    }
    // Transcribes through a copy of the given client and awaits it, so any error propagates to the
    // caller.
    QString transcribe(const TranscriptionClient &c) const
    {
        TranscriptionClient copy = c;
        return test::await(copy.transcribe(QUrl::fromLocalFile(audioPath)));
    }
    // The case loop relies on each call setting the reply for the requests that follow.
    void answer(ScriptedReply reply)
    {
        host.server.route("POST", "/v1/audio/transcriptions", std::move(reply));
    }

    // Built with an explicit length so the embedded NUL does not cut the data short.
    const QByteArray audio = QByteArray("ftypM4A \x00\r\n audio", 18);
    QTemporaryDir dir;
    QString audioPath;
    test::FakeOpenAIHost host;
};

TEST_F(TranscriptionClientServerTest, PostsTheRecordingWithTheKeyAndAFreshBoundary)
{
    answer(ScriptedReply::json(200, R"({"text":"hello"})"));
    EXPECT_EQ(transcribe(client()), QStringLiteral("hello"));
    EXPECT_EQ(transcribe(client()), QStringLiteral("hello"));

    ASSERT_EQ(host.server.requests().size(), 2);
    QList<QByteArray> boundaries;
    for (const auto &request : host.server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path(), "/v1/audio/transcriptions");
        EXPECT_EQ(request.header("Authorization"), "Bearer sk-test-key");
        const QByteArray contentType = request.header("Content-Type");
        ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary=Boundary-"));
        // The boundary is the 9-character Boundary- prefix plus 36 characters. Comparing it with
        // its upper-cased self shows its letters are uppercase.
        const QByteArray sentBoundary = contentType.mid(contentType.indexOf('=') + 1);
        EXPECT_EQ(sentBoundary.size(), 9 + 36);
        EXPECT_EQ(sentBoundary.mid(9), sentBoundary.mid(9).toUpper());
        boundaries.append(sentBoundary);
        // The sent body must equal what makeMultipartBody builds from the file's name and the
        // boundary actually used.
        EXPECT_EQ(request.body,
                  TranscriptionClient::makeMultipartBody(
                      audio, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.m4a"),
                      QString::fromLatin1(sentBoundary), QStringLiteral("gpt-4o-transcribe"),
                      QStringLiteral("en"), QStringLiteral("Wendle")));
    }
    // Two uploads from equal clients still use different boundaries.
    EXPECT_NE(boundaries[0], boundaries[1]);
}

TEST_F(TranscriptionClientServerTest, AnswersBecomeTextOrTheMatchingError)
{
    using C = TranscriptionError::Case;
    // Descriptions follow the traces below. A 401 or 429 with a service message uses it as sent,
    // untrimmed. Without a readable message each case falls back to its fixed text. A 500 with a
    // message puts the status before it. A 2xx without text fails with a non-TranscriptionError.
    const struct {
        const char *name;
        ScriptedReply reply;
        std::optional<QString> text; // success
        std::optional<C> errorCase; // a TranscriptionError
        QString description; // of whatever error
    } cases[] = {
        {"text kept as sent",
         ScriptedReply::json(200, R"({"text":"  Hi there. ","x":1})"),
         QStringLiteral("  Hi there. "),
         {},
         {}},
        {"empty text", ScriptedReply::json(201, R"({"text":""})"), QString(), {}, {}},
        {"2xx without text",
         ScriptedReply::json(200, R"({"words":[]})"),
         {},
         {},
         QStringLiteral("The data couldn't be read because it is missing.")},
        {"2xx not JSON",
         ScriptedReply::with(200, "<html>"),
         {},
         {},
         QStringLiteral("The data couldn't be read because it isn't in the correct format.")},
        {"401 with message",
         ScriptedReply::json(401, R"({"error":{"message":" Incorrect key <b>x</b> "}})"),
         {},
         C::invalidKey,
         QStringLiteral(" Incorrect key <b>x</b> ")},
        {"401 empty body",
         ScriptedReply::with(401, {}),
         {},
         C::invalidKey,
         QStringLiteral("OpenAI rejected the API key. Update it in Preferences.")},
        {"429 with message",
         ScriptedReply::json(429, R"({"error":{"message":"Slow down"}})"),
         {},
         C::quotaExceeded,
         QStringLiteral("Slow down")},
        {"429 non-JSON",
         ScriptedReply::with(429, "busy"),
         {},
         C::quotaExceeded,
         QStringLiteral("OpenAI rejected the request for quota reasons. Check your account status.")},
        {"500 with message",
         ScriptedReply::json(500, R"({"error":{"message":"Boom"}})"),
         {},
         C::httpError,
         QStringLiteral("Transcription failed (500): Boom")},
        {"500 without message",
         ScriptedReply::json(500, R"({"error":"Boom"})"),
         {},
         C::httpError,
         QStringLiteral("Transcription failed (HTTP 500)")},
        {"400",
         ScriptedReply::with(400, {}),
         {},
         C::httpError,
         QStringLiteral("Transcription failed (HTTP 400)")},
        {"no HTTP status",
         ScriptedReply::raw("HTTP/1.1 000 None\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"),
         {},
         C::badResponse,
         QStringLiteral("Transcription failed: malformed response")},
    };
    // A success must be expected by the case, and a thrown Error must not be. The error is a
    // TranscriptionError exactly when the case names a case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply);
        try {
            const QString text = transcribe(client());
            ASSERT_TRUE(c.text.has_value());
            EXPECT_EQ(text, *c.text);
        } catch (const Error &error) {
            ASSERT_FALSE(c.text.has_value()) << error.what();
            const auto *transcriptionError = errorAs<TranscriptionError>(error);
            EXPECT_EQ(transcriptionError != nullptr, c.errorCase.has_value());
            if (transcriptionError && c.errorCase) {
                EXPECT_EQ(transcriptionError->errorCase(), *c.errorCase);
            }
            EXPECT_EQ(error.errorDescription(), c.description);
        }
    }
}

TEST_F(TranscriptionClientServerTest, ARedirectIsAnHttpErrorAndTheKeyGoesNowhereElse)
{
    test::LocalHttpServer elsewhere;
    // The 307 points at a second local server. It must surface as httpError with status 307, and
    // the second server must receive nothing, so the Authorization header never reaches it.
    answer(ScriptedReply::with(
        307, {}, {{"Location", elsewhere.url(QStringLiteral("/v1/audio/transcriptions")).toEncoded()}}));
    try {
        transcribe(client());
        ADD_FAILURE() << "no failure";
    } catch (const TranscriptionError &error) {
        EXPECT_EQ(error.errorCase(), TranscriptionError::Case::httpError);
        EXPECT_EQ(error.status(), 307);
    }
    // A followed redirect would have been answered, and so recorded, before the call returned.
    test::drainEvents();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(TranscriptionClientServerTest, ASilentServerTimesOutAfterThirtySeconds)
{
    test::FakeClock clock;
    // The reply never comes. After 29 seconds of fake time the task is still waiting, and the
    // thirtieth second ends it with a timedOut NetworkError.
    answer(ScriptedReply::hang());
    TranscriptionClient c = client();
    ErrorPtr error;
    TaskHandle task = spawnTask([&](CancellationToken) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto transcribing = c.transcribe(QUrl::fromLocalFile(audioPath));
            co_await std::move(transcribing);
        } catch (...) {
            error = currentError();
        }
    });
    // Waits for the request to arrive, so the clock advances only after the upload was sent.
    ASSERT_TRUE(host.server.waitForRequests(1));
    clock.advance(29s);
    // Drains events after 29 seconds so that a timeout already due would have finished the task.
    test::drainEvents();
    EXPECT_FALSE(task.isFinished());
    clock.advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return task.isFinished(); }));
    const auto *networkError = errorAs<NetworkError>(error);
    ASSERT_NE(networkError, nullptr);
    EXPECT_EQ(networkError->code(), NetworkError::Code::timedOut);
}

TEST_F(TranscriptionClientServerTest, ARefusedConnectionPassesTheNetworkErrorOn)
{
    // Points the base URL at a port with no listener, so the connection is refused.
    host.baseURL.set(QByteArray("http://127.0.0.1:")
                     + QByteArray::number(test::LocalHttpServer::unusedPort()));
    try {
        transcribe(client());
        ADD_FAILURE() << "no failure";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), NetworkError::Code::cannotConnectToHost);
    }
}

TEST_F(TranscriptionClientServerTest, AConnectionDroppedBeforeTheAnswerIsLostAndUploadedOnce)
{
    answer(ScriptedReply::dropWithoutAnswer());
    try {
        transcribe(client());
        ADD_FAILURE() << "no failure";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), NetworkError::Code::networkConnectionLost);
    }
    // A resend would have reached the server before the upload failed; what is still queued of
    // it is delivered here.
    test::drainEvents();
    EXPECT_EQ(host.server.requests().size(), 1) << "every upload is billed";
}

// A missing audio file fails with GenericError. Each key in unsendableKeys fails as invalidKey
// with no service message, and the final drain confirms none of them sent a request.
TEST_F(TranscriptionClientServerTest, NothingIsSentForAMissingFileOrAnUnsendableKey)
{
    answer(ScriptedReply::json(200, R"({"text":"hello"})"));
    TranscriptionClient c = client();
    EXPECT_THROW(test::await(c.transcribe(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.m4a"))))),
                 GenericError);

    for (const QString &key : test::unsendableKeys) {
        SCOPED_TRACE(key.toStdString());
        try {
            transcribe(client(key));
            ADD_FAILURE() << "no failure";
        } catch (const TranscriptionError &error) {
            EXPECT_EQ(error.errorCase(), TranscriptionError::Case::invalidKey);
            EXPECT_FALSE(error.serviceMessage().has_value());
        }
    }
    test::drainEvents();
    EXPECT_TRUE(host.server.requests().isEmpty());
}

// An empty setting means the default host, and https may carry a path prefix. Plain http is
// accepted only for loopback names. Other schemes, user info and unparsable values throw.
TEST(OpenAIAPITest, TheHostIsHttpsOrLoopbackHttp)
{
    const struct {
        const char *configured;
        const char *expected; // nullptr: refused
    } cases[] = {
        {"", "https://api.openai.com/v1/models"},
        {"https://proxy.example.com/openai/", "https://proxy.example.com/openai/v1/models"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/models"},
        {"http://[::1]:8080", "http://[::1]:8080/v1/models"},
        {"http://localhost:9", "http://localhost:9/v1/models"},
        {"http://api.openai.com", nullptr},
        {"http://10.0.0.1", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"https://user:pw@example.com", nullptr},
        {"not a url", nullptr},
    };
    // Starts with the variable unset, and each case sets it through the same object.
    test::ScopedEnvironment baseURL(openai::baseURLVariable, std::nullopt);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.configured);
        baseURL.set(c.configured);
        if (c.expected)
            EXPECT_EQ(openai::endpoint(QStringLiteral("/v1/models")).toString(),
                      QString::fromUtf8(c.expected));
        else
            EXPECT_THROW(openai::endpoint(QStringLiteral("/v1/models")), GenericError);
    }
}

} // namespace
} // namespace wendle
