#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace wendle::test {

// Gives an environment variable a value (or, with nullopt, removes it) while it lives, then
// puts back what was there before: the same value, or no variable at all. A test that fails
// half-way leaves the next test the environment it started with.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const std::optional<QByteArray> &value)
        : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            before_ = qgetenv(name);
        set(value);
    }
    ~ScopedEnvironment() { set(before_); }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    // Changes the value within the scope; the one before the scope is still what comes back.
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    std::optional<QByteArray> before_;
};

} // namespace wendle::test
