#pragma once

#include "core/HttpClient.h"
#include "core/Task.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace wendle {

// Asks the service's model list whether it accepts a key. validate() ends normally when it
// does and throws OpenAIKeyValidationError, and nothing else, when it does not or cannot tell.
class OpenAIKeyValidator {
public:
    explicit OpenAIKeyValidator(QString apiKey);

    const QString &apiKey() const { return apiKey_; }

    // A cancelled token ends the check as a network failure, like any request that got no
    // answer.
    QCoro::Task<void> validate(CancellationToken token = {}) const;
    // The same check for callers that show its outcome: the failure's description, or nothing
    // when the service accepted the key.
    static QCoro::Task<std::optional<QString>> failureOf(QString apiKey, CancellationToken token = {});

    static QUrl modelsURL();
    // Returns when the model list's answer accepts the key; throws OpenAIKeyValidationError
    // for every other answer.
    static void checkAnswer(const HttpResponse &response);

private:
    QCoro::Task<void> check(CancellationToken token) const;
    QString apiKey_;
};

} // namespace wendle
