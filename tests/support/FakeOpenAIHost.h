#pragma once

#include "engine/OpenAIAPI.h"
#include "support/LocalHttpServer.h"
#include "support/ScopedEnvironment.h"

namespace wendle::test {

// A local server standing in for the OpenAI host while it lives.
class FakeOpenAIHost {
public:
    LocalHttpServer server;
    ScopedEnvironment baseURL{openai::baseURLVariable, server.baseUrl().toEncoded()};
};

// Keys that would write header lines or break the bearer token if sent as they are.
inline const QString unsendableKeys[] = {
    QStringLiteral("sk-good\r\nX-Injected: 1"),
    QStringLiteral("sk-good\nX-Injected: 1"),
    QStringLiteral("sk-good\r"),
    QStringLiteral("sk good"),
    QStringLiteral("sk-good\t"),
    QStringLiteral(" sk-good"),
    QStringLiteral("sk-\u0001good"),
    QStringLiteral("sk-g\u00f6\u00f6d"),
};

} // namespace wendle::test
