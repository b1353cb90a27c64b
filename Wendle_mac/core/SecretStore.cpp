/*
 * Keeps the cancel state of one secret-store call behind one mutex, so cancel() on a waiting
 * thread and setCanceller() on the worker agree on whether the canceller ran, and gives each
 * keyring call its own bounded pool. Scope sets a thread-local current call, which the stores
 * read.
 */
#include "SecretStore.h"

#include <QThreadPool>

namespace wendle {

namespace {
// One per thread, so a worker sees only the call its own Scope set; nested Scopes restore the
// outer call on exit.
thread_local SecretStoreCall *currentCall = nullptr;
} // namespace

void SecretStoreCall::cancel()
{
    const std::lock_guard lock(mutex_);
    // A second cancel() returns here, so a canceller it already ran is not run again.
    if (cancelled_)
        return;
    cancelled_ = true;
    if (canceller_)
        canceller_();
}

bool SecretStoreCall::isCancelled() const
{
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

void SecretStoreCall::setCanceller(std::function<void()> canceller)
{
    const std::lock_guard lock(mutex_);
    canceller_ = std::move(canceller);
    if (cancelled_ && canceller_)
        canceller_();
}

void SecretStoreCall::setAwaitingUser(bool awaiting)
{
    const std::lock_guard lock(mutex_);
    awaitingUser_ = awaiting;
}

bool SecretStoreCall::isAwaitingUser() const
{
    const std::lock_guard lock(mutex_);
    return awaitingUser_;
}

SecretStoreCall *SecretStoreCall::current()
{
    return currentCall;
}

QThreadPool &SecretStore::workers()
{
    // Never deleted: a call still blocked when the program ends must not hold up its exit.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setObjectName(QStringLiteral("keyring"));
        // At most four hung calls hold workers at once; later calls queue behind them.
        created->setMaxThreadCount(4);
        return created;
    }();
    return *pool;
}

SecretStoreCall::Scope::Scope(SecretStoreCall &call)
    : previous_(std::exchange(currentCall, &call))
{}

SecretStoreCall::Scope::~Scope()
{
    currentCall = previous_;
}

} // namespace wendle
