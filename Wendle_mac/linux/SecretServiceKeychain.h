#pragma once

#include "core/SecretStore.h"

#include <mutex>

namespace wendle {

// The Secret Service (gnome-keyring, KWallet) through libsecret. An item is any item with the
// string attributes "service" and "account", whichever tool stored it (secret-tool, a keyring
// manager); new items go to the default collection. Calls block on D-Bus, and on the unlock
// prompt when a collection is locked; they are made on worker threads, and the call's waiter
// (SecretStoreCall) can end them, which dismisses a prompt that waits.
class SecretServiceKeychain final : public SecretStore {
public:
    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool contains(const QString &service, const QString &account) override;
    void write(const QString &service, const QString &account, const QByteArray &secret) override;
    void remove(const QString &service, const QString &account) override;

private:
    // The item contains() found, kept for the next read alone.
    struct FoundItem {
        QString service;
        QString account;
        QByteArray path;
    };
    std::optional<FoundItem> takeFound(const QString &service, const QString &account);
    void setFound(std::optional<FoundItem> found);

    std::mutex mutex_;
    std::optional<FoundItem> found_;
};

} // namespace wendle
