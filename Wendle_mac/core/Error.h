#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

namespace wendle {

class Error;
using ErrorPtr = std::shared_ptr<const Error>;

// The base of every failure the program reports. A failure is thrown through coroutines as an
// exception and kept (by the engine's `error` property, for instance) as an ErrorPtr, which
// the status surfaces inspect by kind with errorAs<T>(). Each kind has one user-facing text.
class Error : public std::exception {
public:
    // The text a user reads; service messages arrive here verbatim and must be shown as
    // plain text.
    virtual QString errorDescription() const = 0;
    virtual ErrorPtr clone() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray what_;
};

// Gives a kind its clone() so a caught error can be kept past the catch block.
template <typename Derived>
class ErrorBase : public Error {
public:
    ErrorPtr clone() const override { return std::make_shared<Derived>(static_cast<const Derived &>(*this)); }
};

// A task was cancelled while it waited.
class CancellationError final : public ErrorBase<CancellationError> {
public:
    QString errorDescription() const override;
};

// Any failure that has no kind of its own (a std::exception from a library, say).
class GenericError final : public ErrorBase<GenericError> {
public:
    explicit GenericError(QString description)
        : description_(std::move(description))
    {}
    QString errorDescription() const override { return description_; }

private:
    QString description_;
};

// The failure being handled, as an ErrorPtr; call only inside a catch block.
ErrorPtr currentError();

template <typename T>
const T *errorAs(const ErrorPtr &error)
{
    return dynamic_cast<const T *>(error.get());
}

template <typename T>
const T *errorAs(const Error &error)
{
    return dynamic_cast<const T *>(&error);
}

} // namespace wendle
