#include "KeychainService.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/SecretStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>

namespace wendle {

namespace {

// What the waiting coroutine and the worker share. The worker sets the answer on the main
// thread, by a queued call, and resumes the waiter if it still waits.
template <typename R>
struct PendingCall {
    SecretStoreCall call;
    std::coroutine_handle<> waiting;
    bool answered = false;
    bool timedOut = false;
    std::optional<R> value;
    std::exception_ptr error;

    void resume()
    {
        if (waiting)
            std::exchange(waiting, nullptr).resume();
    }
};

// Runs work(store) on the keyring's workers and waits for its answer for at most timeLimit on
// the shared clock. Past it, or once token is cancelled, the call is given up: what it blocks
// on is ended (SecretStoreCall) and it throws KeychainError::locked when the store was
// waiting for the user to unlock, KeychainError::timedOut else, or CancellationError.
template <typename R>
QCoro::Task<R> runStoreCall(SecretStore &store, std::function<R(SecretStore &)> work,
                            std::chrono::milliseconds timeLimit, CancellationToken token)
{
    token.checkCancelled();
    auto pending = std::make_shared<PendingCall<R>>();
    SecretStore::workers().start([pending, work = std::move(work), &store] {
        std::optional<R> value;
        std::exception_ptr error;
        {
            const SecretStoreCall::Scope scope(pending->call);
            try {
                value.emplace(work(store));
            } catch (...) {
                error = std::current_exception();
            }
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [pending, value = std::move(value), error]() mutable {
                if (pending->answered || pending->timedOut)
                    return;
                pending->answered = true;
                pending->value = std::move(value);
                pending->error = error;
                pending->resume();
            },
            Qt::QueuedConnection);
    });

    TaskHandle timer = spawnTask([pending, timeLimit](CancellationToken timerToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto sleeping = Clock::shared().sleep(timeLimit, timerToken);
        co_await std::move(sleeping);
        if (pending->answered || timerToken.isCancelled())
            co_return;
        pending->timedOut = true;
        pending->resume();
    });

    struct Awaiter {
        std::shared_ptr<PendingCall<R>> pending;
        CancellationToken token;
        int cancelId = 0;

        bool await_ready() const noexcept { return pending->answered || pending->timedOut; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            pending->waiting = handle;
            std::weak_ptr<PendingCall<R>> weak = pending;
            cancelId = token.onCancel([this, weak] {
                token.resumeCancelled([weak] {
                    if (auto p = weak.lock())
                        p->resume();
                });
            });
        }
        void await_resume() const { token.removeOnCancel(cancelId); }
    };
    // Named (GCC 12, see Task.h).
    Awaiter awaiter{pending, token};
    co_await awaiter;
    timer.end();
    if (pending->answered) {
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return std::move(*pending->value);
    }
    // Given up: the worker's answer, when it comes, is dropped.
    pending->waiting = nullptr;
    const bool awaitingUser = pending->call.isAwaitingUser();
    pending->call.cancel();
    token.checkCancelled();
    if (awaitingUser)
        throw KeychainError::locked();
    throw KeychainError::timedOut();
}

// A store failure as the callers of save and delete see it.
[[noreturn]] void throwKeychainError(const SecretStoreError &error, const char *what)
{
    qCWarning(lcPlatform) << "keyring" << what << "failed:" << error.code() << error.detail();
    if (error.isLocked())
        throw KeychainError::locked();
    throw KeychainError::unhandled(error.code());
}

} // namespace

KeychainService::KeychainService(QString service)
    : service_(std::move(service))
{}

KeychainService::KeychainService(QString service, SecretStore &store)
    : service_(std::move(service))
    , store_(&store)
{}

SecretStore &KeychainService::store() const
{
    return store_ ? *store_ : SecretStore::shared();
}

QCoro::Task<std::optional<QString>> KeychainService::read(KeychainAccount account, CancellationToken token,
                                                          std::chrono::milliseconds timeLimit) const
{
    std::optional<QByteArray> bytes;
    try {
        // Named (GCC 12, see Task.h).
        auto reading = runStoreCall<std::optional<QByteArray>>(
            store(),
            [service = service_, account = account.name](SecretStore &store) {
                return store.read(service, account);
            },
            timeLimit, token);
        bytes = co_await std::move(reading);
    } catch (const SecretStoreError &error) {
        qCWarning(lcPlatform) << "keyring read failed:" << error.code() << error.detail();
        if (error.isLocked())
            throw KeychainError::locked();
        co_return std::nullopt;
    }
    if (!bytes)
        co_return std::nullopt;
    // The secret store hands back whatever bytes an item holds; only valid UTF-8 is a text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<KeychainService::WindowRead> KeychainService::readForWindow(KeychainAccount account,
                                                                        CancellationToken token) const
{
    WindowRead result;
    try {
        // Named (GCC 12, see Task.h).
        auto reading = read(account, token, windowTimeLimit);
        result.text = co_await std::move(reading);
    } catch (const KeychainError &error) {
        result.failure = error.errorDescription();
    }
    if (result.text) {
        *result.text = result.text->trimmed();
        if (result.text->isEmpty())
            result.text.reset();
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> KeychainService::deleteForWindow(KeychainAccount account,
                                                                     CancellationToken token) const
{
    try {
        // Named (GCC 12, see Task.h).
        auto deleting = deleteItem(std::move(account), token);
        co_await std::move(deleting);
    } catch (const KeychainError &error) {
        co_return error.errorDescription();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainService::contains(KeychainAccount account, CancellationToken token) const
{
    try {
        // Named (GCC 12, see Task.h).
        auto searching = runStoreCall<bool>(
            store(),
            [service = service_, account = account.name](SecretStore &store) {
                return store.contains(service, account);
            },
            readTimeLimit, token);
        co_return co_await std::move(searching);
    } catch (const SecretStoreError &error) {
        qCWarning(lcPlatform) << "keyring search failed:" << error.code() << error.detail();
    } catch (const KeychainError &error) {
        qCWarning(lcPlatform).noquote() << "keyring search failed:" << error.errorDescription();
    }
    co_return false;
}

QCoro::Task<void> KeychainService::save(KeychainAccount account, QString text, CancellationToken token) const
{
    // A lone surrogate has no UTF-8 form; the encoder would put a replacement in its place.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        throw KeychainError::invalidValue();
    try {
        // Named (GCC 12, see Task.h).
        auto writing = runStoreCall<bool>(
            store(),
            [service = service_, account = account.name, bytes](SecretStore &store) {
                store.write(service, account, bytes);
                return true;
            },
            windowTimeLimit, token);
        co_await std::move(writing);
    } catch (const SecretStoreError &error) {
        throwKeychainError(error, "write");
    }
}

QCoro::Task<void> KeychainService::deleteItem(KeychainAccount account, CancellationToken token) const
{
    try {
        // Named (GCC 12, see Task.h).
        auto removing = runStoreCall<bool>(
            store(),
            [service = service_, account = account.name](SecretStore &store) {
                store.remove(service, account);
                return true;
            },
            windowTimeLimit, token);
        co_await std::move(removing);
    } catch (const SecretStoreError &error) {
        throwKeychainError(error, "delete");
    }
}

void KeychainService::waitForStoreCalls()
{
    SecretStore::workers().waitForDone();
}

} // namespace wendle
