/*
 * Checks a key by asking for the model list: a key that cannot go into a header fails before any
 * request, and a request that fails on the way throws a transport error. validate turns every
 * failure into an OpenAIKeyValidationError, and failureOf turns that into text.
 */
#include "OpenAIKeyValidator.h"

#include "OpenAIAPI.h"
#include "OpenAIKeyValidationError.h"

#include "core/HttpClient.h"
#include "core/NetworkError.h"

using namespace std::chrono_literals;

namespace wendle {

OpenAIKeyValidator::OpenAIKeyValidator(QString apiKey)
    : apiKey_(std::move(apiKey))
{}

QUrl OpenAIKeyValidator::modelsURL()
{
    return openai::endpoint(QStringLiteral("/v1/models"));
}

QCoro::Task<void> OpenAIKeyValidator::validate(CancellationToken token) const
{
    try {
        // Named (GCC 12, see Task.h).
        auto checking = check(std::move(token));
        co_await std::move(checking);
    } catch (const OpenAIKeyValidationError &) {
        throw;
    } catch (const NetworkError &error) {
        throw OpenAIKeyValidationError::network(error);
    } catch (const CancellationError &) {
        throw OpenAIKeyValidationError::network(NetworkError(NetworkError::Code::cancelled));
    } catch (...) {
        // This also catches the GenericError endpoint throws for an unusable configured host,
        // which then shows its own description.
        throw OpenAIKeyValidationError::unknown(currentError()->errorDescription());
    }
}

QCoro::Task<std::optional<QString>> OpenAIKeyValidator::failureOf(QString apiKey, CancellationToken token)
{
    try {
        // The validator lives in the coroutine frame, so it outlasts the awaited check.
        const OpenAIKeyValidator validator(std::move(apiKey));
        // Named (GCC 12, see Task.h).
        auto checking = validator.validate(std::move(token));
        co_await std::move(checking);
    } catch (const OpenAIKeyValidationError &error) {
        // validate throws nothing else, so any other error cannot reach the caller.
        co_return error.errorDescription();
    }
    co_return std::nullopt;
}

QCoro::Task<void> OpenAIKeyValidator::check(CancellationToken token) const
{
    // A key that would break the header line never leaves the computer.
    if (!openai::isSendableKey(apiKey_))
        throw OpenAIKeyValidationError::invalidKey();

    HttpRequest request;
    request.url = modelsURL();
    // Past this time the request fails as a transport error, which validate reports as network.
    request.timeout = 8s;
    request.headers = openai::bearerHeaders(apiKey_);

    HttpClient &http = HttpClient::shared();
    HttpResponse response;
    try {
        // Named (GCC 12, see Task.h).
        auto sending = http.send(std::move(request), std::move(token));
        response = co_await std::move(sending);
    } catch (const NotHttpResponseError &) {
        throw OpenAIKeyValidationError::badResponse();
    }
    checkAnswer(response);
}

void OpenAIKeyValidator::checkAnswer(const HttpResponse &response)
{
    // A 401 gives invalidKey, a 429 quotaExceeded, and any other status, such as 500,
    // httpError(500).
    if (response.status < 200 || response.status > 299)
        openai::throwForStatus<OpenAIKeyValidationError>(response);
}

} // namespace wendle
