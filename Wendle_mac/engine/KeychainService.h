#pragma once

#include "KeychainError.h"
#include "core/Task.h"

#include <QCoroTask>

#include <QString>

#include <chrono>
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
// state and no cache: every call asks the keyring. The keyring blocks (on D-Bus, on an unlock
// prompt that waits for the user), so every call runs on a worker of the keyring's own and is
// awaited on the calling (main) thread with a time limit; a call given up (time limit,
// cancelled token) ends what the keyring waits on, an unlock prompt among them. What a call
// needs is copied when it starts: the service value may go while its calls wait.
class KeychainService {
public:
    // The service of every item this program keeps.
    static QString defaultService() { return QStringLiteral("com.wendle.mac"); }

    // How long a read waits for a dictation: past it the user has been waiting on a frozen
    // pill. An unlock prompt shown meanwhile is dismissed.
    static constexpr std::chrono::milliseconds readTimeLimit{std::chrono::seconds(10)};
    // How long a call from a window waits: long enough for the user to answer an unlock prompt.
    static constexpr std::chrono::milliseconds windowTimeLimit{std::chrono::seconds(60)};

    explicit KeychainService(QString service = defaultService());
    // For tests: a store in place of the desktop's.
    KeychainService(QString service, SecretStore &store);

    const QString &service() const { return service_; }

    // The stored text, as stored (callers trim). Nothing for a missing item, a keyring that
    // cannot be asked, or bytes that are not UTF-8. Throws KeychainError::locked when the item
    // is there but its collection stays locked (or the time limit passes while its unlock
    // prompt waits), KeychainError::timedOut when the keyring does not answer in time, and
    // CancellationError when token is cancelled.
    QCoro::Task<std::optional<QString>> read(KeychainAccount account, CancellationToken token = {},
                                             std::chrono::milliseconds timeLimit = readTimeLimit) const;
    // What a window shows of a stored text: the text trimmed, nothing when none or only
    // spaces are stored, and why the keyring gave none where it would not say (locked, no
    // answer within windowTimeLimit), in its own words, so that "no key" is told from "the
    // keyring did not say". Throws CancellationError only.
    struct WindowRead {
        std::optional<QString> text;
        std::optional<QString> failure;
    };
    QCoro::Task<WindowRead> readForWindow(KeychainAccount account, CancellationToken token) const;
    // Removes the item for a window: nothing when it is gone (or was never there), or why the
    // keyring kept it, in its own words. Throws CancellationError only.
    QCoro::Task<std::optional<QString>> deleteForWindow(KeychainAccount account,
                                                        CancellationToken token) const;
    // Whether an item is stored, asked without reading its text or unlocking anything: a
    // locked item counts. False when the keyring cannot be asked or does not answer within
    // readTimeLimit. Throws CancellationError only.
    QCoro::Task<bool> contains(KeychainAccount account, CancellationToken token = {}) const;
    // Stores text as its UTF-8 bytes, replacing an existing item's. Throws KeychainError:
    // invalidValue when text cannot be encoded (the keyring is untouched), locked when the
    // keyring stays locked, timedOut past windowTimeLimit, unhandled when the keyring refuses.
    QCoro::Task<void> save(KeychainAccount account, QString text, CancellationToken token = {}) const;
    // Removes the item; a missing item is no failure. Throws KeychainError (locked, timedOut,
    // unhandled) when the keyring could not remove it, so a key the user deleted is never
    // reported gone while it is still stored.
    QCoro::Task<void> deleteItem(KeychainAccount account, CancellationToken token = {}) const;

    // Blocks until every store call made so far has returned; an answer may still wait for the
    // event loop. For tests: before the store a test lent goes, and to let a keyring call end
    // before virtual time is stepped.
    static void waitForStoreCalls();

private:
    SecretStore &store() const;
    QString service_;
    SecretStore *store_ = nullptr;
};

} // namespace wendle
