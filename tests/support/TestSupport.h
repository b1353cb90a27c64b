#pragma once

#include "core/Task.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace wendle::test {

// Every byte value once, in order: data that no text encoding may touch.
inline QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Runs the event loop until the task finishes and returns its result or throws its error.
// (QCoro::waitFor never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr &error) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void await(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<void> inner, std::exception_ptr &error) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
}

// Spins the event loop until condition holds or timeout passes; returns whether it held.
inline bool spinUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets the keyring calls made so far answer: they run on the keyring's workers, and their
// answers, and what each starts in turn, come through the event loop.
void settleKeyring();

// Waits on the wall clock, for a real peer (another process, the X server, the sound server)
// that gives no sign when it is done. To show that something queued in this process did not
// happen, use drainEvents(): a wall-clock wait passes vacuously on a slow machine.
inline void spinFor(std::chrono::milliseconds duration)
{
    spinUntil([] { return false; }, duration);
}

// Runs the main thread's event queue until it is quiet: every event already posted is
// delivered, then every event those post in turn, and objects handed to deleteLater() are
// deleted. A sentinel posted behind the queued events marks the end of each round; a round in
// which nothing but the sentinel (and timers) was delivered ends the drain. Timers that are not
// due and sockets that have not become ready are not waited for.
void drainEvents();

// Makes the program that process starts end with this test process, however this one ends (a
// death test's child leaving with _Exit, a crash), where QProcess's own end cannot run: the
// kernel kills it when the thread that started it ends, so start it from one that outlives it.
void endWithThisProcess(QProcess &process);

} // namespace wendle::test

#include "core/UserDefaults.h"

namespace wendle::test {

// A throw-away settings store that stands in for the user's while it lives: in memory, or the
// settings file at settingsFile when one is named.
class ScopedDefaults {
public:
    explicit ScopedDefaults(const QString &settingsFile = {})
        : defaults_(settingsFile.isEmpty() ? std::make_unique<UserDefaults>()
                                           : std::make_unique<FileUserDefaults>(settingsFile))
    {}
    ScopedDefaults(const ScopedDefaults &) = delete;
    ScopedDefaults &operator=(const ScopedDefaults &) = delete;
    UserDefaults &operator*() { return *defaults_; }
    UserDefaults *operator->() { return defaults_.get(); }

private:
    std::unique_ptr<UserDefaults> defaults_;
    Shared<UserDefaults>::Override override_{*defaults_};
};

} // namespace wendle::test
