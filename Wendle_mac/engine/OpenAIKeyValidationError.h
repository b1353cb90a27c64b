#pragma once

#include "core/Error.h"
#include "core/NetworkError.h"

#include <optional>

namespace wendle {

// The key check's failures, each with the text onboarding and the preferences show. A service
// message is outside input: kept exactly as sent and shown as plain text.
class OpenAIKeyValidationError final : public ErrorBase<OpenAIKeyValidationError> {
public:
    enum class Case {
        invalidKey,
        quotaExceeded,
        httpError,
        network,
        unknown,
        badResponse
    };

    static OpenAIKeyValidationError invalidKey(std::optional<QString> message = std::nullopt)
    {
        return OpenAIKeyValidationError(Case::invalidKey, 0, std::move(message));
    }
    static OpenAIKeyValidationError quotaExceeded(std::optional<QString> message = std::nullopt)
    {
        return OpenAIKeyValidationError(Case::quotaExceeded, 0, std::move(message));
    }
    static OpenAIKeyValidationError httpError(int status, std::optional<QString> message = std::nullopt)
    {
        return OpenAIKeyValidationError(Case::httpError, status, std::move(message));
    }
    static OpenAIKeyValidationError network(NetworkError error)
    {
        OpenAIKeyValidationError result(Case::network, 0, std::nullopt);
        result.network_ = std::move(error);
        return result;
    }
    static OpenAIKeyValidationError unknown(QString description)
    {
        return OpenAIKeyValidationError(Case::unknown, 0, std::move(description));
    }
    static OpenAIKeyValidationError badResponse()
    {
        return OpenAIKeyValidationError(Case::badResponse, 0, std::nullopt);
    }

    Case errorCase() const { return case_; }
    int status() const { return status_; }
    // The service message (invalidKey, quotaExceeded, httpError) or the description (unknown).
    const std::optional<QString> &message() const { return message_; }
    // The transport failure of the network case.
    const std::optional<NetworkError> &networkError() const { return network_; }

    QString errorDescription() const override;

private:
    OpenAIKeyValidationError(Case c, int status, std::optional<QString> message)
        : case_(c)
        , status_(status)
        , message_(std::move(message))
    {}
    Case case_;
    int status_;
    std::optional<QString> message_;
    std::optional<NetworkError> network_;
};

} // namespace wendle
