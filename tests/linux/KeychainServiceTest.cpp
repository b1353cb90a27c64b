#include "engine/KeychainService.h"
#include "linux/SecretServiceKeychain.h"
#include "support/FakeSecretStore.h"

#include <QProcess>
#include <QUuid>

#include <libsecret/secret.h>

#include <gtest/gtest.h>

namespace wendle {
namespace {

// A service of its own per test, so tests running side by side share no items.
QString uniqueService()
{
    return QStringLiteral("com.wendle.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Items of the keyring with these attributes, whatever their schema.
int itemCount(const QString &service, const QString &account)
{
    GError *error = nullptr;
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    g_hash_table_insert(attributes, const_cast<char *>("service"),
                        const_cast<char *>(serviceBytes.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"),
                        const_cast<char *>(accountBytes.constData()));
    GList *items = secret_password_searchv_sync(nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

const KeychainAccount key = KeychainAccount::openAIAPIKey();

// The desktop's keyring as the shared store, as in the program.
class KeychainServiceKeyringTest : public ::testing::Test {
    SecretServiceKeychain keyring_;
    Shared<SecretStore>::Override useKeyring_{keyring_};
};

TEST_F(KeychainServiceKeyringTest, SaveReadReplaceAndDelete)
{
    const KeychainService keychain(uniqueService());
    EXPECT_EQ(keychain.read(key), std::nullopt);
    EXPECT_FALSE(keychain.contains(key));

    keychain.save(key, QStringLiteral("sk-first"));
    EXPECT_TRUE(keychain.contains(key));
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-first"));

    keychain.save(key, QStringLiteral(" sk-s\u00e9cond \u2603 "));
    EXPECT_EQ(keychain.read(key), QStringLiteral(" sk-s\u00e9cond \u2603 "));
    EXPECT_EQ(itemCount(keychain.service(), key.name), 1);

    keychain.deleteItem(key);
    EXPECT_EQ(keychain.read(key), std::nullopt);
    EXPECT_FALSE(keychain.contains(key));
    EXPECT_EQ(itemCount(keychain.service(), key.name), 0);
    EXPECT_NO_THROW(keychain.deleteItem(key));
}

// secret-tool as the README has the user run it: it stores no schema name of ours.
bool secretTool(const QStringList &arguments, const QByteArray &input, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "secret-tool " << qPrintable(arguments.join(u' ')) << ": "
                      << tool.readAllStandardError().constData();
        return false;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    return true;
}

void storeWithSchemaName(const QString &service, const QString &account, const char *secret)
{
    static const SecretSchema named = {
        "com.wendle.mac.GenericPassword",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    GError *error = nullptr;
    secret_password_store_sync(&named, SECRET_COLLECTION_DEFAULT, "named", secret, nullptr, &error, "service",
                               service.toUtf8().constData(), "account", account.toUtf8().constData(),
                               nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
}

TEST_F(KeychainServiceKeyringTest, AKeyStoredByAnotherToolIsReadReplacedAndDeleted)
{
    const KeychainService keychain(uniqueService());
    const QStringList attributes{QStringLiteral("service"), keychain.service(), QStringLiteral("account"),
                                 key.name};
    ASSERT_TRUE(secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=OpenAI API key")}
                               + attributes,
                           "sk-from-secret-tool"));
    EXPECT_TRUE(keychain.contains(key));
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-from-secret-tool"));

    keychain.save(key, QStringLiteral("sk-saved-by-us"));
    EXPECT_EQ(itemCount(keychain.service(), key.name), 1);
    QByteArray seenByTool;
    ASSERT_TRUE(secretTool(QStringList{QStringLiteral("lookup")} + attributes, {}, &seenByTool));
    EXPECT_EQ(seenByTool, "sk-saved-by-us");
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-saved-by-us"));

    // Two items, one with our schema name (as earlier versions stored it) and one without,
    // become one at the next save.
    storeWithSchemaName(keychain.service(), key.name, "sk-twin");
    ASSERT_EQ(itemCount(keychain.service(), key.name), 2);
    keychain.save(key, QStringLiteral("sk-only-one"));
    EXPECT_EQ(itemCount(keychain.service(), key.name), 1);
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-only-one"));

    keychain.deleteItem(key);
    EXPECT_EQ(itemCount(keychain.service(), key.name), 0);
}

// The item a presence check found is read straight after it; the read still follows every
// change made in between, by us or by another tool.
TEST_F(KeychainServiceKeyringTest, AReadAfterThePresenceCheckSeesChangesMadeInBetween)
{
    const KeychainService keychain(uniqueService());
    const QStringList attributes{QStringLiteral("service"), keychain.service(), QStringLiteral("account"),
                                 key.name};
    keychain.save(key, QStringLiteral("sk-old"));
    ASSERT_TRUE(keychain.contains(key));
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-old"));
    ASSERT_TRUE(keychain.contains(key));
    keychain.save(key, QStringLiteral("sk-new"));
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-new"));

    ASSERT_TRUE(keychain.contains(key));
    ASSERT_TRUE(secretTool(QStringList{QStringLiteral("clear")} + attributes, {}));
    EXPECT_EQ(keychain.read(key), std::nullopt) << "removed by another tool";

    keychain.save(key, QStringLiteral("sk-again"));
    ASSERT_TRUE(keychain.contains(key));
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-again"));
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-again")) << "a second read looks the item up";
    keychain.deleteItem(key);
}

TEST_F(KeychainServiceKeyringTest, AnEmptyTextIsStoredNotDeleted)
{
    const KeychainService keychain(uniqueService());
    keychain.save(key, QString());
    EXPECT_EQ(keychain.read(key), QString());
    keychain.deleteItem(key);
}

TEST_F(KeychainServiceKeyringTest, OnlyTheSameServiceAndAccountAreReturned)
{
    const KeychainService keychain(uniqueService());
    const KeychainService otherService(uniqueService());
    keychain.save(key, QStringLiteral("sk-mine"));
    EXPECT_EQ(keychain.read(KeychainAccount(QStringLiteral("other_account"))), std::nullopt);
    EXPECT_EQ(otherService.read(key), std::nullopt);
    EXPECT_FALSE(keychain.contains(KeychainAccount(QStringLiteral("other_account"))));
    EXPECT_FALSE(otherService.contains(key));
    otherService.deleteItem(key);
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-mine"));
    keychain.deleteItem(key);
}

TEST_F(KeychainServiceKeyringTest, BytesThatAreNotUtf8ReadAsNothing)
{
    const QString service = uniqueService();
    SecretServiceKeychain store;
    store.write(service, key.name, QByteArray("sk-\xff\xfe-\xc3", 7));
    EXPECT_EQ(KeychainService(service).read(key), std::nullopt);
    store.remove(service, key.name);
}

TEST_F(KeychainServiceKeyringTest, TextWithoutAUtf8FormIsRefusedAndTheItemKept)
{
    const KeychainService keychain(uniqueService());
    keychain.save(key, QStringLiteral("sk-kept"));
    const QString loneSurrogate(QChar(0xd800));
    try {
        keychain.save(key, QStringLiteral("sk-") + loneSurrogate);
        ADD_FAILURE() << "no failure";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.errorCase(), KeychainError::Case::invalidValue);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Keyring value could not be encoded"));
    }
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-kept"));
    keychain.deleteItem(key);
}

TEST(KeychainServiceTest, StoreFailuresReadAsNothingAndFailSavesAndDeletes)
{
    test::FakeSecretStore store;
    const KeychainService keychain(KeychainService::defaultService(), store);
    keychain.save(key, QStringLiteral("sk-stored"));
    store.failWith(-25300);

    EXPECT_EQ(keychain.read(key), std::nullopt);
    EXPECT_FALSE(keychain.contains(key));
    for (const auto &[name, operation] : {
             std::pair<const char *, std::function<void()>>{"save",
                                                            [&] { keychain.save(key, QStringLiteral("x")); }},
             {"delete", [&] { keychain.deleteItem(key); }},
         }) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "no failure";
        } catch (const KeychainError &error) {
            EXPECT_EQ(error.errorCase(), KeychainError::Case::unhandled);
            EXPECT_EQ(error.errorDescription(), QStringLiteral("Keyring error -25300"));
        }
    }
    store.failWith(std::nullopt);
    EXPECT_EQ(keychain.read(key), QStringLiteral("sk-stored"));
}

} // namespace
} // namespace wendle
