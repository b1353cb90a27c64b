#include "SecretServiceKeychain.h"

#include "core/Logging.h"

// For the calls on item paths (secret-paths.h), stable since libsecret 0.8.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <memory>
#include <utility>
#include <vector>

namespace wendle {

namespace {

const SecretSchema *schema()
{
    // Items are found by their service and account alone: the README tells users to store the
    // key with secret-tool, which writes no schema name, and other tools write their own.
    static const SecretSchema schema = {
        "com.wendle.mac.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

struct HashTableDeleter {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

Attributes attributesFor(const QString &service, const QString &account)
{
    Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return attributes;
}

struct ErrorDeleter {
    void operator()(GError *error) const { g_error_free(error); }
};

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ServiceRef = std::unique_ptr<SecretService, ObjectDeleter>;

struct ItemListDeleter {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};

struct StrvDeleter {
    void operator()(gchar **strings) const { g_strfreev(strings); }
};
using Paths = std::unique_ptr<gchar *, StrvDeleter>;

[[noreturn]] void throwStoreError(GError *error)
{
    std::unique_ptr<GError, ErrorDeleter> owned(error);
    if (g_error_matches(owned.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        throw SecretStoreError::locked(QString::fromUtf8(owned->message));
    throw SecretStoreError(owned->code, QString::fromUtf8(owned->message));
}

std::size_t count(const Paths &paths)
{
    return paths ? g_strv_length(paths.get()) : 0;
}

// A GCancellable that the waiter of the current store call cancels when it gives up on it: a
// D-Bus call then ends at once, and a prompt that waits is dismissed.
class CallCancellable {
public:
    CallCancellable()
        : cancellable_(g_cancellable_new())
        , call_(SecretStoreCall::current())
    {
        if (call_) {
            GCancellable *cancellable = cancellable_;
            call_->setCanceller([cancellable] { g_cancellable_cancel(cancellable); });
        }
    }
    ~CallCancellable()
    {
        // Cleared before the cancellable goes: a cancel() that comes later touches nothing.
        if (call_)
            call_->setCanceller({});
        g_object_unref(cancellable_);
    }
    CallCancellable(const CallCancellable &) = delete;
    CallCancellable &operator=(const CallCancellable &) = delete;

    GCancellable *get() const { return cancellable_; }

    // Asks for these locked items or collections to be unlocked, which shows the keyring's
    // prompt and waits for the user; the paths that are unlocked afterwards.
    Paths unlock(SecretService *service, gchar **locked)
    {
        if (call_)
            call_->setAwaitingUser(true);
        gchar **unlocked = nullptr;
        GError *error = nullptr;
        secret_service_unlock_dbus_paths_sync(service, const_cast<const gchar **>(locked), cancellable_,
                                              &unlocked, &error);
        if (call_)
            call_->setAwaitingUser(false);
        Paths owned(unlocked);
        if (error)
            throwStoreError(error);
        return owned;
    }

private:
    GCancellable *cancellable_;
    SecretStoreCall *call_;
};

// The items with the service and account, unlocked and locked, found by their attributes alone
// in one round trip: attributes are public, so a locked keyring answers without a prompt.
struct FoundPaths {
    Paths unlocked;
    Paths locked;
};

FoundPaths searchPaths(SecretService *service, const QString &serviceName, const QString &account,
                       GCancellable *cancellable)
{
    gchar **unlocked = nullptr;
    gchar **locked = nullptr;
    GError *error = nullptr;
    secret_service_search_for_dbus_paths_sync(service, schema(), attributesFor(serviceName, account).get(),
                                              cancellable, &unlocked, &locked, &error);
    FoundPaths found{Paths(unlocked), Paths(locked)};
    if (error)
        throwStoreError(error);
    return found;
}

// The item paths that are usable now: the unlocked ones, and the locked ones once the user has
// unlocked them. Throws SecretStoreError::locked when some stay locked: a call that went on
// with the others alone would read, replace or delete the wrong item, or report a locked one
// gone.
std::vector<QByteArray> usablePaths(SecretService *service, FoundPaths found, CallCancellable &cancellable)
{
    std::vector<QByteArray> paths;
    for (std::size_t i = 0; i < count(found.unlocked); ++i)
        paths.emplace_back(found.unlocked.get()[i]);
    if (count(found.locked) == 0)
        return paths;
    const Paths unlocked = cancellable.unlock(service, found.locked.get());
    if (count(unlocked) < count(found.locked))
        throw SecretStoreError::locked(QStringLiteral("the keyring stayed locked"));
    for (std::size_t i = 0; i < count(unlocked); ++i)
        paths.emplace_back(unlocked.get()[i]);
    return paths;
}

std::optional<QByteArray> secretAt(SecretService *service, const QByteArray &path, GCancellable *cancellable)
{
    GError *error = nullptr;
    SecretValue *value =
        secret_service_get_secret_for_dbus_path_sync(service, path.constData(), cancellable, &error);
    if (error)
        throwStoreError(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, qsizetype(length));
    secret_value_unref(value);
    return secret;
}

// A new reference to the session's Secret Service. With its session open, the shared service
// object spares each call the connection's set-up and the session's key exchange (tens of
// milliseconds on first use).
SecretService *sessionService()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error)
        throwStoreError(error);
    return service;
}

} // namespace

std::optional<SecretServiceKeychain::FoundItem> SecretServiceKeychain::takeFound(const QString &service,
                                                                                 const QString &account)
{
    const std::lock_guard lock(mutex_);
    std::optional<FoundItem> found = std::exchange(found_, std::nullopt);
    if (found && found->service == service && found->account == account)
        return found;
    return std::nullopt;
}

void SecretServiceKeychain::setFound(std::optional<FoundItem> found)
{
    const std::lock_guard lock(mutex_);
    found_ = std::move(found);
}

std::optional<QByteArray> SecretServiceKeychain::read(const QString &service, const QString &account)
{
    const ServiceRef secretService(sessionService());
    CallCancellable cancellable;
    // The one unlocked item that contains() has just found is asked for its secret alone: one
    // round trip instead of a search and then the secret. An item gone (or locked) in the
    // meantime fails, and the full lookup below decides.
    if (const std::optional<FoundItem> found = takeFound(service, account)) {
        try {
            if (std::optional<QByteArray> secret =
                    secretAt(secretService.get(), found->path, cancellable.get()))
                return secret;
        } catch (const SecretStoreError &) {}
    }
    const std::vector<QByteArray> paths =
        usablePaths(secretService.get(),
                    searchPaths(secretService.get(), service, account, cancellable.get()), cancellable);
    if (paths.empty())
        return std::nullopt;
    return secretAt(secretService.get(), paths.front(), cancellable.get());
}

bool SecretServiceKeychain::contains(const QString &service, const QString &account)
{
    const ServiceRef secretService(sessionService());
    CallCancellable cancellable;
    const FoundPaths found = searchPaths(secretService.get(), service, account, cancellable.get());
    // Remembered for the read that follows; twins, or a locked item that would need the
    // keyring unlocked first, leave it to the full lookup.
    const bool one = count(found.unlocked) == 1 && count(found.locked) == 0;
    setFound(one ? std::optional<FoundItem>(FoundItem{service, account, QByteArray(found.unlocked.get()[0])})
                 : std::nullopt);
    return count(found.unlocked) + count(found.locked) > 0;
}

void SecretServiceKeychain::write(const QString &service, const QString &account, const QByteArray &secret)
{
    setFound(std::nullopt);
    GError *error = nullptr;
    const Attributes attributes = attributesFor(service, account);
    const ServiceRef secretService(sessionService());
    CallCancellable cancellable;
    // The store's own replace matches every attribute, the schema name among them, so an item
    // written by another tool would gain a twin; such an item is updated in place instead.
    const std::vector<QByteArray> paths =
        usablePaths(secretService.get(),
                    searchPaths(secretService.get(), service, account, cancellable.get()), cancellable);

    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    const std::unique_ptr<SecretValue, decltype(&secret_value_unref)> valueOwner(value, secret_value_unref);
    if (!paths.empty()) {
        SecretItem *item = secret_item_new_for_dbus_path_sync(secretService.get(), paths.front().constData(),
                                                              SECRET_ITEM_NONE, cancellable.get(), &error);
        if (error)
            throwStoreError(error);
        const std::unique_ptr<SecretItem, ObjectDeleter> itemOwner(item);
        secret_item_set_secret_sync(item, value, cancellable.get(), &error);
        if (error)
            throwStoreError(error);
        // Twins left by earlier runs or other tools would make a later read pick either.
        for (auto twin = paths.begin() + 1; twin != paths.end(); ++twin) {
            if (!secret_service_delete_item_dbus_path_sync(secretService.get(), twin->constData(),
                                                           cancellable.get(), &error)
                && error) {
                qCWarning(lcPlatform)
                    << "keyring: a second item for" << account << "could not be removed:" << error->message;
                g_clear_error(&error);
            }
        }
        return;
    }
    // A new item goes to the default collection, which is unlocked first (no prompt when it
    // is): storing into a locked one that stays locked would fail with a less telling error.
    gchar *collection =
        secret_service_read_alias_dbus_path_sync(secretService.get(), "default", cancellable.get(), &error);
    if (error)
        throwStoreError(error);
    if (collection) {
        gchar *toUnlock[] = {collection, nullptr};
        Paths unlocked;
        try {
            unlocked = cancellable.unlock(secretService.get(), toUnlock);
        } catch (...) {
            g_free(collection);
            throw;
        }
        g_free(collection);
        if (count(unlocked) == 0)
            throw SecretStoreError::locked(QStringLiteral("the default collection stayed locked"));
    }
    // The store needs a label; it names the item in keyring managers and holds nothing secret.
    const QByteArray label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
    secret_service_store_sync(secretService.get(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                              label.constData(), value, cancellable.get(), &error);
    if (error)
        throwStoreError(error);
}

void SecretServiceKeychain::remove(const QString &service, const QString &account)
{
    setFound(std::nullopt);
    const ServiceRef secretService(sessionService());
    CallCancellable cancellable;
    // Every matching item goes, whichever tool stored it; a locked one is unlocked first, and
    // one that stays locked fails the call, as the key it holds is still there.
    const std::vector<QByteArray> paths =
        usablePaths(secretService.get(),
                    searchPaths(secretService.get(), service, account, cancellable.get()), cancellable);
    for (const QByteArray &path : paths) {
        GError *error = nullptr;
        if (!secret_service_delete_item_dbus_path_sync(secretService.get(), path.constData(),
                                                       cancellable.get(), &error)
            && error)
            throwStoreError(error);
    }
}

} // namespace wendle
