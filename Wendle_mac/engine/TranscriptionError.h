#pragma once

#include "core/Error.h"

#include <optional>

namespace wendle {

// The cloud client's failures of an answered request. A service message is outside input: it
// is kept exactly as sent and must be shown as plain text.
class TranscriptionError final : public ErrorBase<TranscriptionError> {
public:
    enum class Case {
        invalidKey,
        quotaExceeded,
        httpError,
        badResponse
    };

    static TranscriptionError invalidKey(std::optional<QString> message = std::nullopt)
    {
        return TranscriptionError(Case::invalidKey, 0, std::move(message));
    }
    static TranscriptionError quotaExceeded(std::optional<QString> message = std::nullopt)
    {
        return TranscriptionError(Case::quotaExceeded, 0, std::move(message));
    }
    static TranscriptionError httpError(int status, std::optional<QString> message = std::nullopt)
    {
        return TranscriptionError(Case::httpError, status, std::move(message));
    }
    static TranscriptionError badResponse() { return TranscriptionError(Case::badResponse, 0, std::nullopt); }

    Case errorCase() const { return case_; }
    // The HTTP status of httpError; 0 otherwise.
    int status() const { return status_; }
    const std::optional<QString> &serviceMessage() const { return message_; }

    QString errorDescription() const override;

private:
    TranscriptionError(Case c, int status, std::optional<QString> message)
        : case_(c)
        , status_(status)
        , message_(std::move(message))
    {}
    Case case_;
    int status_;
    std::optional<QString> message_;
};

} // namespace wendle
