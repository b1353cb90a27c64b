#pragma once

#include "core/SecretStore.h"

#include <map>
#include <utility>

namespace wendle::test {

// An in-memory secret store. failWith makes every following call throw SecretStoreError with
// that code until it is cleared with failWith(std::nullopt).
class FakeSecretStore final : public SecretStore {
public:
    std::optional<QByteArray> read(const QString &service, const QString &account) override
    {
        maybeFail();
        ++reads;
        auto found = items.find({service, account});
        if (found == items.end())
            return std::nullopt;
        return found->second;
    }
    bool contains(const QString &service, const QString &account) override
    {
        maybeFail();
        return items.count({service, account}) > 0;
    }
    void write(const QString &service, const QString &account, const QByteArray &secret) override
    {
        maybeFail();
        items[{service, account}] = secret;
    }
    void remove(const QString &service, const QString &account) override
    {
        maybeFail();
        items.erase({service, account});
    }

    void failWith(std::optional<int> code) { failure_ = code; }

    std::map<std::pair<QString, QString>, QByteArray> items;
    // How often a secret left the store.
    int reads = 0;

private:
    void maybeFail() const
    {
        if (failure_)
            throw SecretStoreError(*failure_, QStringLiteral("fake failure"));
    }
    std::optional<int> failure_;
};

// Puts a fake store in place of the desktop's while it lives.
class ScopedSecretStore {
public:
    ScopedSecretStore() = default;
    ScopedSecretStore(const ScopedSecretStore &) = delete;
    ScopedSecretStore &operator=(const ScopedSecretStore &) = delete;
    FakeSecretStore &operator*() { return store_; }
    FakeSecretStore *operator->() { return &store_; }

private:
    FakeSecretStore store_;
    Shared<SecretStore>::Override override_{store_};
};

} // namespace wendle::test
