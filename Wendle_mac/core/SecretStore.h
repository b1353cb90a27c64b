#pragma once

#include "Error.h"
#include "Shared.h"

#include <QByteArray>
#include <QString>

class QThreadPool;

#include <functional>
#include <mutex>
#include <optional>

namespace wendle {

// A failure of the secret store itself (locked keyring, no Secret Service on the bus...). The
// code is the store's own; detail is its wording, for logs.
class SecretStoreError final : public ErrorBase<SecretStoreError> {
public:
    SecretStoreError(int code, QString detail)
        : code_(code)
        , detail_(std::move(detail))
    {}
    // The item is there but its collection is locked, and was not unlocked (the unlock prompt
    // was dismissed, or could not be shown).
    static SecretStoreError locked(QString detail)
    {
        SecretStoreError error(0, std::move(detail));
        error.locked_ = true;
        return error;
    }
    int code() const { return code_; }
    const QString &detail() const { return detail_; }
    bool isLocked() const { return locked_; }
    QString errorDescription() const override
    {
        if (locked_)
            return QStringLiteral("Keyring is locked");
        return QStringLiteral("Keyring error ") + QString::number(code_);
    }

private:
    int code_;
    QString detail_;
    bool locked_ = false;
};

// One call into a secret store, made on a worker thread for a waiter on another thread that
// may give up on it (a time limit, a task that is cancelled). While a store blocks on
// something it can end (a D-Bus call, an unlock prompt), it registers how to end it, so that
// giving up does not leave a prompt on the screen or the worker blocked. Thread-safe.
class SecretStoreCall {
public:
    SecretStoreCall() = default;
    SecretStoreCall(const SecretStoreCall &) = delete;
    SecretStoreCall &operator=(const SecretStoreCall &) = delete;

    // Runs the registered canceller, and every later one at once.
    void cancel();
    bool isCancelled() const;
    // Replaces the canceller; an empty one clears it. Called after cancel(), it runs canceller
    // at once. The canceller runs under this call's lock, so clearing it before freeing what it
    // touches is enough to keep a late cancel() away from it.
    void setCanceller(std::function<void()> canceller);
    // Whether the store now waits for the user (an unlock prompt): a waiter that gives up then
    // knows the keyring is locked.
    void setAwaitingUser(bool awaiting);
    bool isAwaitingUser() const;

    // The call the current thread runs for a waiter, or nullptr: stores read it rather than
    // take it as an argument, so a store that blocks on nothing can ignore it.
    static SecretStoreCall *current();

    // Makes call the current thread's while it lives.
    class Scope {
    public:
        explicit Scope(SecretStoreCall &call);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        SecretStoreCall *previous_;
    };

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    bool awaitingUser_ = false;
    std::function<void()> canceller_;
};

// Secret bytes kept by the desktop's secret store, one item per (service, account) pair. The
// calls block (on D-Bus, on an unlock prompt): they are made on a worker thread
// (KeychainService), never on the main thread, and may run on several threads at once.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's bytes; nothing when there is no item. Throws SecretStoreError when the store
    // cannot be asked, and SecretStoreError::locked when the item is there but stays locked.
    virtual std::optional<QByteArray> read(const QString &service, const QString &account) = 0;
    // Whether the item exists, found by its attributes without its bytes leaving the store (a
    // locked item counts, and no unlock is asked for). Throws SecretStoreError.
    virtual bool contains(const QString &service, const QString &account) = 0;
    // Creates the item or replaces its bytes, leaving one item. Throws SecretStoreError
    // (locked when the keyring stays locked).
    virtual void write(const QString &service, const QString &account, const QByteArray &secret) = 0;
    // Removes the item; no item is not a failure. Throws SecretStoreError (locked when the
    // item stays locked, so it is still there).
    virtual void remove(const QString &service, const QString &account) = 0;

    // Shared<SecretStore>: the desktop's store (SecretServiceKeychain) in the program.
    static SecretStore &shared() { return Shared<SecretStore>::get(); }

    // The keyring's own workers, which every call runs on: a call that hangs (a prompt nobody
    // answers, a keyring that does not answer) holds one of them, never a thread of Qt's global
    // pool, which model loading and inference share. A store lent for a while (a test's) waits
    // for them to be done before it goes.
    static QThreadPool &workers();
};

} // namespace wendle
