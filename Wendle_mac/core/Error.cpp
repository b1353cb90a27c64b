/*
 * Builds what() text from each error's description, and turns the exception in flight into an
 * ErrorPtr.
 */
#include "Error.h"

namespace wendle {

const char *Error::what() const noexcept
{
    try {
        what_ = errorDescription().toUtf8();
    } catch (...) {
        // what() is noexcept, so a throwing description yields this fixed text instead.
        return "error";
    }
    return what_.constData();
}

QString CancellationError::errorDescription() const
{
    return QStringLiteral("The operation was cancelled.");
}

ErrorPtr currentError()
{
    try {
        throw;
    } catch (const Error &error) {
        return error.clone();
    } catch (const std::exception &error) {
        // Other exceptions keep only their what() text, wrapped in a GenericError.
        return std::make_shared<GenericError>(QString::fromUtf8(error.what()));
    } catch (...) {
        return std::make_shared<GenericError>(QStringLiteral("Unknown error"));
    }
}

} // namespace wendle
