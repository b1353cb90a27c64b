#pragma once

#include "Error.h"

#include <QNetworkReply>
#include <QString>

namespace wendle {

// A transport failure of an HTTP request: no answer arrived. The kind is kept because the pill
// words each one differently; an answer with any HTTP status is never a NetworkError.
class NetworkError final : public ErrorBase<NetworkError> {
public:
    enum class Code {
        notConnectedToInternet,
        timedOut,
        networkConnectionLost,
        cannotFindHost,
        cannotConnectToHost,
        secureConnectionFailed,
        cancelled,
        other,
    };

    explicit NetworkError(Code code, QString detail = {})
        : code_(code)
        , detail_(std::move(detail))
    {}

    // The kind of a reply that ended with a Qt network error. timedOut tells an abort made by
    // our own time-out from an abort asked for by the caller: Qt reports both as a cancel.
    static NetworkError fromReply(QNetworkReply::NetworkError error, const QString &qtMessage, bool timedOut);

    Code code() const { return code_; }
    // The code's name ("timedOut", "networkConnectionLost"...), for logs.
    const char *codeName() const;
    // Qt's own wording of the failure, for logs; never a substitute for errorDescription().
    const QString &detail() const { return detail_; }
    QString errorDescription() const override;

private:
    Code code_;
    QString detail_;
};

} // namespace wendle
