/*
 * Turns a Qt reply error into one of the transport-failure codes, and gives each code a log name
 * and a sentence for the user. fromReply picks the code from the Qt error and the time-out flag.
 * codeName and errorDescription each switch over the code, and Code::other shares the fallback
 * after the switch.
 */
#include "NetworkError.h"

namespace wendle {

NetworkError NetworkError::fromReply(QNetworkReply::NetworkError error, const QString &qtMessage,
                                     bool timedOut)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    // Example: OperationCanceledError with timedOut true yields Code::timedOut. The same error
    // with timedOut false yields Code::cancelled.
    case E::OperationCanceledError:
        return NetworkError(timedOut ? Code::timedOut : Code::cancelled, qtMessage);
    case E::TimeoutError:
        return NetworkError(Code::timedOut, qtMessage);
    case E::ConnectionRefusedError:
        return NetworkError(Code::cannotConnectToHost, qtMessage);
    case E::HostNotFoundError:
        return NetworkError(Code::cannotFindHost, qtMessage);
    case E::RemoteHostClosedError:
        return NetworkError(Code::networkConnectionLost, qtMessage);
    // Both a temporary failure and a failed network session are worded to the user as being
    // offline.
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return NetworkError(Code::notConnectedToInternet, qtMessage);
    case E::SslHandshakeFailedError:
        return NetworkError(Code::secureConnectionFailed, qtMessage);
    default:
        // Our time-out aborts the reply; whatever Qt then says, the cause was the time-out.
        return NetworkError(timedOut ? Code::timedOut : Code::other, qtMessage);
    }
}

const char *NetworkError::codeName() const
{
    switch (code_) {
    case Code::notConnectedToInternet:
        return "notConnectedToInternet";
    case Code::timedOut:
        return "timedOut";
    case Code::networkConnectionLost:
        return "networkConnectionLost";
    case Code::cannotFindHost:
        return "cannotFindHost";
    case Code::cannotConnectToHost:
        return "cannotConnectToHost";
    case Code::secureConnectionFailed:
        return "secureConnectionFailed";
    case Code::cancelled:
        return "cancelled";
    // other has no return of its own. It and any value outside the enum reach the shared return
    // after the switch.
    case Code::other:
        break;
    }
    return "other";
}

// Only the code picks the sentence. detail_ plays no part, so Qt's wording never reaches the user
// through this method.
QString NetworkError::errorDescription() const
{
    switch (code_) {
    case Code::notConnectedToInternet:
        return QStringLiteral("The Internet connection appears to be offline.");
    case Code::timedOut:
        return QStringLiteral("The request timed out.");
    case Code::networkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case Code::cannotFindHost:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case Code::cannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case Code::secureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    case Code::cancelled:
        return QStringLiteral("The request was cancelled.");
    case Code::other:
        break;
    }
    return QStringLiteral("A network error occurred.");
}

} // namespace wendle
