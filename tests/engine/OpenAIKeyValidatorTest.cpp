/*
 * Tests the key check against a local fake host. The check sends one authorized GET for the model
 * list, and the reply becomes either success or an error case with the text shown to the user.
 * runCheck builds a validator, awaits validate() and catches the error into an Outcome, so each
 * table row compares only the case and the text. A refused connection and an 8-second silence
 * under the fake clock both give network failures. Keys that cannot be sent fail as invalid
 * without any request, and the remaining failure becomes unknown.
 */
#include "engine/OpenAIKeyValidator.h"
#include "engine/OpenAIKeyValidationError.h"
#include "support/FakeClock.h"
#include "support/FakeOpenAIHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace wendle {
namespace {

using test::ScriptedReply;
using C = OpenAIKeyValidationError::Case;

// The outcome of one check: nothing on success, else the error's case and text.
struct Outcome {
    // Empty when the check succeeds.
    std::optional<C> errorCase;
    QString description;
};

Outcome runCheck(const QString &key)
{
    const OpenAIKeyValidator validator(key);
    try {
        test::await(validator.validate());
        return {};
    } catch (const OpenAIKeyValidationError &error) {
        // Any exception of another type passes out of runCheck and fails the test.
        return {error.errorCase(), error.errorDescription()};
    }
}

const QString networkText =
    QStringLiteral("Couldn't verify the key right now. Check your connection and try again.");

TEST(OpenAIKeyValidatorTest, AsksTheModelListWithTheKey)
{
    test::FakeOpenAIHost host;
    host.server.route("GET", "/v1/models", ScriptedReply::json(200, R"({"data":[]})"));
    EXPECT_FALSE(runCheck(QStringLiteral("sk-abc")).errorCase.has_value());
    ASSERT_EQ(host.server.requests().size(), 1);
    const auto &request = host.server.requests().front();
    EXPECT_EQ(request.method, "GET");
    // The key travels only as a bearer token in Authorization, and the GET has no body.
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-abc");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST(OpenAIKeyValidatorTest, AnswersBecomeSuccessOrTheMatchingError)
{
    // Each row gives a scripted reply, the expected case (empty means success) and the expected
    // text.
    const struct {
        const char *name;
        ScriptedReply reply;
        std::optional<C> errorCase;
        QString description;
    } cases[] = {
        {"200 not JSON", ScriptedReply::with(200, "<html>"), {}, {}},
        {"204", ScriptedReply::with(204, {}), {}, {}},
        {"401 with message",
         ScriptedReply::json(401, R"({"error":{"message":"Incorrect API key provided: sk-ab***"}})"),
         C::invalidKey, QStringLiteral("Incorrect API key provided: sk-ab***")},
        {"401 empty", ScriptedReply::with(401, {}), C::invalidKey,
         QStringLiteral("OpenAI rejected this key. Copy a valid API key and try again.")},
        {"403 with message", ScriptedReply::json(403, R"({"error":{"message":"Region not supported"}})"),
         C::httpError, QStringLiteral("Region not supported")},
        {"403 without", ScriptedReply::with(403, "nope"), C::httpError,
         QStringLiteral("Couldn't verify the key right now (HTTP 403).")},
        {"429 without", ScriptedReply::with(429, {}), C::quotaExceeded,
         QStringLiteral("OpenAI accepted the key, but this account can't make requests right now.")},
        {"302 not followed", ScriptedReply::with(302, {}, {{"Location", "http://127.0.0.1:9/v1/models"}}),
         C::httpError, QStringLiteral("Couldn't verify the key right now (HTTP 302).")},
        {"no HTTP status",
         ScriptedReply::raw("HTTP/1.1 000 None\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
         C::badResponse, QStringLiteral("Couldn't verify the key right now. Try again in a moment.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each row, so each check sees only its own route and request log.
        test::FakeOpenAIHost host;
        host.server.route("GET", "/v1/models", c.reply);
        const Outcome outcome = runCheck(QStringLiteral("sk-abc"));
        EXPECT_EQ(outcome.errorCase, c.errorCase);
        EXPECT_EQ(outcome.description, c.description);
    }
}

TEST(OpenAIKeyValidatorTest, NoAnswerIsANetworkFailure)
{
    {
        SCOPED_TRACE("refused");
        // The base URL points at a port with no listener, so the connection is refused.
        const test::ScopedEnvironment baseURL(openai::baseURLVariable,
                                              QByteArray("http://127.0.0.1:")
                                                  + QByteArray::number(test::LocalHttpServer::unusedPort()));
        const Outcome outcome = runCheck(QStringLiteral("sk-abc"));
        EXPECT_EQ(outcome.errorCase, C::network);
        EXPECT_EQ(outcome.description, networkText);
    }
    {
        SCOPED_TRACE("silent for 8 seconds");
        test::FakeClock clock;
        test::FakeOpenAIHost host;
        // hang() takes the request and never answers, so only the timeout can end the check.
        host.server.route("GET", "/v1/models", ScriptedReply::hang());
        ErrorPtr error;
        // The check runs as a spawned task so the test can move the clock while the check waits.
        // The error is captured inside the coroutine.
        TaskHandle task = spawnTask([&](CancellationToken token) -> QCoro::Task<void> {
            try {
                // Named (GCC 12, see Task.h): the validator and its check.
                const OpenAIKeyValidator validator(QStringLiteral("sk-abc"));
                auto checking = validator.validate(token);
                co_await std::move(checking);
            } catch (...) {
                error = currentError();
            }
        });
        // Waiting for the request first means the check is already waiting on the host when the
        // clock moves.
        ASSERT_TRUE(host.server.waitForRequests(1));
        // Eight seconds of virtual time must end the check as a network failure with a timedOut
        // code.
        clock.advance(8s);
        ASSERT_TRUE(test::spinUntil([&] { return task.isFinished(); }));
        const auto *failure = errorAs<OpenAIKeyValidationError>(error);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->errorCase(), C::network);
        EXPECT_EQ(failure->networkError()->code(), NetworkError::Code::timedOut);
    }
}

TEST(OpenAIKeyValidatorTest, AnUnsendableKeyIsInvalidAndNeverSent)
{
    test::FakeOpenAIHost host;
    host.server.route("GET", "/v1/models", ScriptedReply::with(200, {}));
    // Every key in the list must fail as invalidKey.
    for (const QString &key : test::unsendableKeys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(runCheck(key).errorCase, C::invalidKey);
    }
    // A request sent would have been answered, and so recorded, before the check returned.
    test::drainEvents();
    EXPECT_TRUE(host.server.requests().isEmpty());
}

TEST(OpenAIKeyValidatorTest, OtherFailuresCarryTheirOwnText)
{
    // With this base URL the check fails in none of the ways above. It is reported as unknown, and
    // its text names the base-URL variable.
    const test::ScopedEnvironment baseURL(openai::baseURLVariable, "http://example.com");
    const Outcome outcome = runCheck(QStringLiteral("sk-abc"));
    EXPECT_EQ(outcome.errorCase, C::unknown);
    EXPECT_TRUE(outcome.description.contains(QLatin1StringView(openai::baseURLVariable)));
}

} // namespace
} // namespace wendle
