/*
 * Reads, writes and removes secrets in the desktop's Secret Service through libsecret's blocking
 * calls, one item per pair of service and account. Each call builds a fresh attribute table for
 * the schema's two string attributes. Any GError becomes a thrown SecretStoreError with its code
 * and message, and the error is freed. Secrets are stored as binary values; a read copies the
 * bytes out before releasing the value.
 */
#include "SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <memory>

namespace wendle {

namespace {

const SecretSchema *schema()
{
    // The attribute list ends at the entry with a null name; the trailing zeros fill the struct's
    // reserved fields.
    static const SecretSchema schema = {
        "com.wendle.mac.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct HashTableDeleter {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

Attributes attributesFor(const QString &service, const QString &account)
{
    // With g_free for keys and values, the table frees the g_strdup copies when the unique_ptr
    // unrefs it, which happens at the end of the caller's full expression.
    Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return attributes;
}

struct ErrorDeleter {
    void operator()(GError *error) const { g_error_free(error); }
};

[[noreturn]] void throwStoreError(GError *error)
{
    // Owning the error first frees it while the exception leaves; the message is copied into a
    // QString before that.
    std::unique_ptr<GError, ErrorDeleter> owned(error);
    throw SecretStoreError(owned->code, QString::fromUtf8(owned->message));
}

} // namespace

std::optional<QByteArray> SecretServiceKeychain::read(const QString &service, const QString &account)
{
    GError *error = nullptr;
    SecretValue *value = secret_password_lookupv_binary_sync(
        schema(), attributesFor(service, account).get(), nullptr, &error);
    // The error is checked before the value, so a failed lookup throws rather than reading as no
    // item.
    if (error)
        throwStoreError(error);
    // Null without an error means no item matches the service and account.
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // The bytes are copied so the value can be released right after.
    QByteArray secret(bytes, qsizetype(length));
    secret_value_unref(value);
    return secret;
}

void SecretServiceKeychain::write(const QString &service, const QString &account, const QByteArray &secret)
{
    // The store needs a label; it names the item in keyring managers and holds nothing secret.
    const QByteArray label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError *error = nullptr;
    // Storing with the same attributes replaces the item's secret, so one item remains.
    secret_password_storev_binary_sync(schema(), attributesFor(service, account).get(),
                                       SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr,
                                       &error);
    // This reference is released before the error check, so it is dropped on both the failing and
    // the succeeding path.
    secret_value_unref(value);
    if (error)
        throwStoreError(error);
}

void SecretServiceKeychain::remove(const QString &service, const QString &account)
{
    GError *error = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_password_clearv_sync(schema(), attributesFor(service, account).get(), nullptr, &error);
    if (error)
        throwStoreError(error);
}


} // namespace wendle
