#pragma once

#include "core/SecretStore.h"

#include <QThreadPool>

#include <map>
#include <utility>

namespace wendle::test {

// An in-memory secret store. failWith makes every following call throw SecretStoreError with
// that code (or that failure) until it is cleared with failWith(std::nullopt). Its calls come
// from the keyring's worker threads, one at a time.
class FakeSecretStore final : public SecretStore {
public:
    FakeSecretStore() = default;
    ~FakeSecretStore() override { workers().waitForDone(); }
    FakeSecretStore(const FakeSecretStore &) = delete;
    FakeSecretStore &operator=(const FakeSecretStore &) = delete;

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

    void failWith(std::optional<int> code)
    {
        failure_ =
            code ? std::optional(SecretStoreError(*code, QStringLiteral("fake failure"))) : std::nullopt;
    }
    void failWith(const SecretStoreError &failure) { failure_ = failure; }

    std::map<std::pair<QString, QString>, QByteArray> items;
    // How often a secret left the store.
    int reads = 0;

private:
    void maybeFail() const
    {
        if (failure_)
            throw *failure_;
    }
    std::optional<SecretStoreError> failure_;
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
