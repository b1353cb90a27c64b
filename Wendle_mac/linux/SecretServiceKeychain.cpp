#include "SecretServiceKeychain.h"

#include "core/Logging.h"

// For the search that returns item paths alone (secret-paths.h), stable since libsecret 0.8.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <memory>
#include <utility>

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

struct ItemListDeleter {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};

[[noreturn]] void throwStoreError(GError *error)
{
    std::unique_ptr<GError, ErrorDeleter> owned(error);
    throw SecretStoreError(owned->code, QString::fromUtf8(owned->message));
}

} // namespace

std::optional<QByteArray> SecretServiceKeychain::read(const QString &service, const QString &account)
{
    GError *error = nullptr;
    SecretValue *value = nullptr;
    // The one unlocked item that contains() has just found is asked for its secret alone: one
    // round trip instead of a search and then the secret. An item gone in the meantime gives
    // nothing, and the full lookup below decides.
    const std::optional<FoundItem> found = std::exchange(found_, std::nullopt);
    if (found && found->service == service && found->account == account) {
        SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (secretService) {
            value = secret_service_get_secret_for_dbus_path_sync(secretService, found->path.constData(),
                                                                 nullptr, &error);
            g_object_unref(secretService);
        }
        g_clear_error(&error);
    }
    if (!value)
        value = secret_password_lookupv_binary_sync(schema(), attributesFor(service, account).get(), nullptr,
                                                    &error);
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

bool SecretServiceKeychain::contains(const QString &service, const QString &account)
{
    GError *error = nullptr;
    // With its session open, the shared service object spares the read that follows the
    // connection's set-up and the session's key exchange (tens of milliseconds on first use).
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error)
        throwStoreError(error);
    std::unique_ptr<SecretService, ObjectDeleter> serviceOwner(secretService);
    // The paths alone, in one round trip: a search for items would fetch each item's properties
    // too. Attributes are public, so a locked keyring answers without a prompt.
    gchar **unlocked = nullptr;
    gchar **locked = nullptr;
    secret_service_search_for_dbus_paths_sync(secretService, schema(), attributesFor(service, account).get(),
                                              nullptr, &unlocked, &locked, &error);
    const bool found = (unlocked && *unlocked) || (locked && *locked);
    // Remembered for the read that follows; twins, or a locked item that would need the
    // keyring unlocked first, leave it to the full lookup.
    const bool one = unlocked && unlocked[0] && !unlocked[1] && !(locked && *locked);
    found_ =
        one ? std::optional<FoundItem>(FoundItem{service, account, QByteArray(unlocked[0])}) : std::nullopt;
    g_strfreev(unlocked);
    g_strfreev(locked);
    if (error)
        throwStoreError(error);
    return found;
}

void SecretServiceKeychain::write(const QString &service, const QString &account, const QByteArray &secret)
{
    found_.reset();
    GError *error = nullptr;
    const Attributes attributes = attributesFor(service, account);
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error)
        throwStoreError(error);
    std::unique_ptr<SecretService, ObjectDeleter> serviceOwner(secretService);
    // The store's own replace matches every attribute, the schema name among them, so an item
    // written by another tool would gain a twin; such an item is updated in place instead.
    GList *found = secret_service_search_sync(secretService, schema(), attributes.get(),
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, &error);
    if (error)
        throwStoreError(error);
    std::unique_ptr<GList, ItemListDeleter> items(found);

    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    if (items) {
        secret_item_set_secret_sync(static_cast<SecretItem *>(items->data), value, nullptr, &error);
        secret_value_unref(value);
        if (error)
            throwStoreError(error);
        // Twins left by earlier runs or other tools would make a later read pick either.
        for (GList *twin = items->next; twin; twin = twin->next) {
            if (!secret_item_delete_sync(static_cast<SecretItem *>(twin->data), nullptr, &error) && error) {
                qCWarning(lcPlatform)
                    << "keyring: a second item for" << account << "could not be removed:" << error->message;
                g_clear_error(&error);
            }
        }
        return;
    }
    // The store needs a label; it names the item in keyring managers and holds nothing secret.
    const QByteArray label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
    secret_service_store_sync(secretService, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                              label.constData(), value, nullptr, &error);
    secret_value_unref(value);
    if (error)
        throwStoreError(error);
}

void SecretServiceKeychain::remove(const QString &service, const QString &account)
{
    found_.reset();
    GError *error = nullptr;
    // FALSE without an error means there was nothing to remove. Every matching item goes,
    // whichever tool stored it.
    secret_password_clearv_sync(schema(), attributesFor(service, account).get(), nullptr, &error);
    if (error)
        throwStoreError(error);
}

} // namespace wendle
