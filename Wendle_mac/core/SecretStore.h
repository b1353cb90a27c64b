#pragma once

#include "Error.h"
#include "Shared.h"

#include <QByteArray>
#include <QString>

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
    int code() const { return code_; }
    const QString &detail() const { return detail_; }
    QString errorDescription() const override
    {
        return QStringLiteral("Keyring error ") + QString::number(code_);
    }

private:
    int code_;
    QString detail_;
};

// Secret bytes kept by the desktop's secret store, one item per (service, account) pair.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's bytes; nothing when there is no item. Throws SecretStoreError when the store
    // cannot be asked.
    virtual std::optional<QByteArray> read(const QString &service, const QString &account) = 0;
    // Whether the item exists, found by its attributes without its bytes leaving the store.
    // Throws SecretStoreError.
    virtual bool contains(const QString &service, const QString &account) = 0;
    // Creates the item or replaces its bytes, leaving one item. Throws SecretStoreError.
    virtual void write(const QString &service, const QString &account, const QByteArray &secret) = 0;
    // Removes the item; no item is not a failure. Throws SecretStoreError.
    virtual void remove(const QString &service, const QString &account) = 0;

    // Shared<SecretStore>: the desktop's store (SecretServiceKeychain) in the program.
    static SecretStore &shared() { return Shared<SecretStore>::get(); }
};

} // namespace wendle
