#pragma once

#include "KeychainError.h"

#include <QString>

#include <optional>

namespace wendle {

class SecretStore;

// The account an item is stored under. A type of its own, so that an account and the text to
// store cannot change places in a call.
struct KeychainAccount {
    explicit KeychainAccount(QString accountName)
        : name(std::move(accountName))
    {}
    QString name;

    // The one item the program keeps: the user's OpenAI API key.
    static KeychainAccount openAIAPIKey() { return KeychainAccount(QStringLiteral("openai_api_key")); }
};

// Short secret texts in the user's keyring, one item per account of one service. It keeps no
// state and no cache: every read asks the keyring.
class KeychainService {
public:
    // The service of every item this program keeps.
    static QString defaultService() { return QStringLiteral("com.wendle.mac"); }

    explicit KeychainService(QString service = defaultService());
    // For tests: a store in place of the desktop's.
    KeychainService(QString service, SecretStore &store);

    const QString &service() const { return service_; }

    // The stored text, as stored (callers trim). Nothing for a missing item, a keyring that
    // cannot be asked, or bytes that are not UTF-8. Never throws.
    std::optional<QString> read(const KeychainAccount &account) const;
    // Whether an item is stored, asked without reading its text: false when the keyring
    // cannot be asked, as read() would then give nothing. An item whose bytes read() would
    // refuse counts here. Never throws.
    bool contains(const KeychainAccount &account) const;
    // Stores text as its UTF-8 bytes, replacing an existing item's. Throws KeychainError:
    // invalidValue when text cannot be encoded (the keyring is untouched), unhandled when the
    // keyring refuses.
    void save(const KeychainAccount &account, const QString &text) const;
    // Removes the item; a missing item is no failure. Throws KeychainError::unhandled when
    // the keyring could not remove it, so a key the user deleted is never reported gone while
    // it is still stored.
    void deleteItem(const KeychainAccount &account) const;

private:
    SecretStore &store() const;
    QString service_;
    SecretStore *store_ = nullptr;
};

} // namespace wendle
