#pragma once

#include "core/SecretStore.h"

namespace wendle {

// The Secret Service (gnome-keyring, KWallet) through libsecret. An item is any item with the
// string attributes "service" and "account", whichever tool stored it (secret-tool, a keyring
// manager); new items go to the default collection. Calls block on D-Bus, as the callers
// expect of a keychain.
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
    std::optional<FoundItem> found_;
};

} // namespace wendle
