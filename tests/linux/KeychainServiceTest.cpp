/*
 * Tests KeychainService against the desktop keyring through libsecret, against a fake store,
 * against a store that never answers, and against a locked gnome-keyring on a private bus. The
 * keyring fixtures install a SecretServiceKeychain as the shared SecretStore for their lifetime.
 * Each test uses a fresh service name, so its items never meet another test's. itemCount,
 * secretTool and storeWithSchemaName reach the keyring without going through KeychainService, so
 * the tests can check or plant items from outside. The locked-keyring tests run twice: the parent
 * starts a bus and a daemon, then reruns the same test in a child process that talks to them and
 * does the real work.
 */
#include "engine/KeychainService.h"
#include "engine/Settings.h"
#include "linux/SecretServiceKeychain.h"
#include "support/DictationFakes.h"
#include "support/FakeClock.h"
#include "support/FakeSecretStore.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace wendle {
namespace {

// A service of its own per test, so tests running side by side share no items.
QString uniqueService()
{
    // For example "com.wendle.test." followed by a 36-character UUID with hyphens and no braces,
    // new on every call.
    return QStringLiteral("com.wendle.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Items of the keyring with these attributes, whatever their schema.
int itemCount(const QString &service, const QString &account)
{
    GError *error = nullptr;
    // The table has no destroy functions, so it only borrows its keys and values; serviceBytes and
    // accountBytes must outlive the search, and they do, since the table is released before they
    // go out of scope.
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    g_hash_table_insert(attributes, const_cast<char *>("service"),
                        const_cast<char *>(serviceBytes.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"),
                        const_cast<char *>(accountBytes.constData()));
    // A null schema makes the search match on the two attributes alone, so items stored under any
    // schema name are counted; SECRET_SEARCH_ALL returns every match, not just the first.
    GList *items = secret_password_searchv_sync(nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        // -1 never equals a real count, so the caller's comparison fails as well as the failure
        // recorded here.
        return -1;
    }
    const int count = int(g_list_length(items));
    // Frees the list and drops the reference held on each item in it.
    g_list_free_full(items, g_object_unref);
    return count;
}

// The one account used throughout; key.name is the account attribute the keyring stores.
const KeychainAccount key = KeychainAccount::openAIAPIKey();

// Runs each named operation, which must fail with a KeychainError of the case expected (and, when
// one is given, of that description).
void expectEachFails(std::initializer_list<std::pair<const char *, std::function<void()>>> operations,
                     KeychainError::Case expected, const std::optional<QString> &description = std::nullopt)
{
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            // Reached only when the operation returned; exceptions other than KeychainError are
            // not caught here and end the test.
            ADD_FAILURE() << "no failure";
        } catch (const KeychainError &error) {
            EXPECT_EQ(error.errorCase(), expected);
            if (description) {
                EXPECT_EQ(error.errorDescription(), *description);
            }
        }
    }
}

// The desktop's keyring as the shared store, as in the program.
class KeychainServiceKeyringTest : public ::testing::Test {
    // Declared before the override so it is built first and destroyed last, outliving its use as
    // the shared store.
    SecretServiceKeychain keyring_;
    Shared<SecretStore>::Override useKeyring_{keyring_};
};

TEST_F(KeychainServiceKeyringTest, SaveReadReplaceAndDelete)
{
    const KeychainService keychain(uniqueService());
    EXPECT_EQ(test::await(keychain.read(key)), std::nullopt);
    EXPECT_FALSE(test::await(keychain.contains(key)));

    test::await(keychain.save(key, QStringLiteral("sk-first")));
    EXPECT_TRUE(test::await(keychain.contains(key)));
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-first"));

    // Leading and trailing spaces and non-ASCII characters check that the text comes back
    // unchanged, not trimmed or re-encoded.
    test::await(keychain.save(key, QStringLiteral(" sk-s\u00e9cond \u2603 ")));
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral(" sk-s\u00e9cond \u2603 "));
    // Replacing a value must leave one item, not add a second.
    EXPECT_EQ(itemCount(keychain.service(), key.name), 1);

    test::await(keychain.deleteItem(key));
    EXPECT_EQ(test::await(keychain.read(key)), std::nullopt);
    EXPECT_FALSE(test::await(keychain.contains(key)));
    EXPECT_EQ(itemCount(keychain.service(), key.name), 0);
    // Deleting an item that is already gone succeeds.
    EXPECT_NO_THROW(test::await(keychain.deleteItem(key)));
}

// secret-tool as the README has the user run it: it stores no schema name of ours.
bool secretTool(const QStringList &arguments, const QByteArray &input, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    // The secret goes in on standard input; closing the channel gives the tool its end of input.
    tool.write(input);
    tool.closeWriteChannel();
    // Waits up to 10 seconds; a timeout, a crash or a nonzero exit all count as failure, and the
    // output is then left unread.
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
    // A schema with a name other than the default one; the attribute list ends with a null-named
    // entry, and the trailing fields are left empty.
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
    // The UTF-8 temporaries live until the end of this full expression, so their pointers stay
    // valid for the call; the null after the last value ends the attribute list.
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
    // Stores with the label given and the secret read from standard input, the way the helper
    // above feeds it.
    ASSERT_TRUE(secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=OpenAI API key")}
                               + attributes,
                           "sk-from-secret-tool"));
    EXPECT_TRUE(test::await(keychain.contains(key)));
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-from-secret-tool"));

    test::await(keychain.save(key, QStringLiteral("sk-saved-by-us")));
    // Our save replaced the tool's item rather than adding one beside it.
    EXPECT_EQ(itemCount(keychain.service(), key.name), 1);
    QByteArray seenByTool;
    // The tool finds the value we saved under the same two attributes.
    ASSERT_TRUE(secretTool(QStringList{QStringLiteral("lookup")} + attributes, {}, &seenByTool));
    EXPECT_EQ(seenByTool, "sk-saved-by-us");
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-saved-by-us"));

    // Two items, one with our schema name (as earlier versions stored it) and one without,
    // become one at the next save.
    storeWithSchemaName(keychain.service(), key.name, "sk-twin");
    // Stops here if the planted twin was not added, since the next checks rely on there being two.
    ASSERT_EQ(itemCount(keychain.service(), key.name), 2);
    test::await(keychain.save(key, QStringLiteral("sk-only-one")));
    EXPECT_EQ(itemCount(keychain.service(), key.name), 1);
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-only-one"));

    test::await(keychain.deleteItem(key));
    EXPECT_EQ(itemCount(keychain.service(), key.name), 0);
}

// The item a presence check found is read straight after it; the read still follows every
// change made in between, by us or by another tool.
TEST_F(KeychainServiceKeyringTest, AReadAfterThePresenceCheckSeesChangesMadeInBetween)
{
    const KeychainService keychain(uniqueService());
    const QStringList attributes{QStringLiteral("service"), keychain.service(), QStringLiteral("account"),
                                 key.name};
    test::await(keychain.save(key, QStringLiteral("sk-old")));
    ASSERT_TRUE(test::await(keychain.contains(key)));
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-old"));
    ASSERT_TRUE(test::await(keychain.contains(key)));
    test::await(keychain.save(key, QStringLiteral("sk-new")));
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-new"));

    ASSERT_TRUE(test::await(keychain.contains(key)));
    // Removes the item behind the keychain's back, between its presence check and its read.
    ASSERT_TRUE(secretTool(QStringList{QStringLiteral("clear")} + attributes, {}));
    EXPECT_EQ(test::await(keychain.read(key)), std::nullopt) << "removed by another tool";

    test::await(keychain.save(key, QStringLiteral("sk-again")));
    ASSERT_TRUE(test::await(keychain.contains(key)));
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-again"));
    // Two reads in a row both go to the keyring, rather than the second reusing the first.
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-again"))
        << "a second read looks the item up";
    test::await(keychain.deleteItem(key));
}

TEST_F(KeychainServiceKeyringTest, AnEmptyTextIsStoredNotDeleted)
{
    const KeychainService keychain(uniqueService());
    // An empty QString is a value like any other: it reads back as an empty string, not as
    // nothing.
    test::await(keychain.save(key, QString()));
    EXPECT_EQ(test::await(keychain.read(key)), QString());
    test::await(keychain.deleteItem(key));
}

TEST_F(KeychainServiceKeyringTest, OnlyTheSameServiceAndAccountAreReturned)
{
    const KeychainService keychain(uniqueService());
    const KeychainService otherService(uniqueService());
    test::await(keychain.save(key, QStringLiteral("sk-mine")));
    // Same service, other account: nothing is found.
    EXPECT_EQ(test::await(keychain.read(KeychainAccount(QStringLiteral("other_account")))), std::nullopt);
    EXPECT_EQ(test::await(otherService.read(key)), std::nullopt);
    EXPECT_FALSE(test::await(keychain.contains(KeychainAccount(QStringLiteral("other_account")))));
    EXPECT_FALSE(test::await(otherService.contains(key)));
    // Deleting under another service leaves our item alone.
    test::await(otherService.deleteItem(key));
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-mine"));
    test::await(keychain.deleteItem(key));
}

TEST_F(KeychainServiceKeyringTest, BytesThatAreNotUtf8ReadAsNothing)
{
    const QString service = uniqueService();
    SecretServiceKeychain store;
    // Writes raw bytes straight through the store, skipping KeychainService's encoding; these
    // seven bytes are not valid UTF-8, so the read gives nothing rather than throwing.
    store.write(service, key.name, QByteArray("sk-\xff\xfe-\xc3", 7));
    EXPECT_EQ(test::await(KeychainService(service).read(key)), std::nullopt);
    store.remove(service, key.name);
}

TEST_F(KeychainServiceKeyringTest, TextWithoutAUtf8FormIsRefusedAndTheItemKept)
{
    const KeychainService keychain(uniqueService());
    test::await(keychain.save(key, QStringLiteral("sk-kept")));
    // A lone high surrogate has no UTF-8 form, so the save must be refused before anything is
    // written.
    const QString loneSurrogate(QChar(0xd800));
    try {
        test::await(keychain.save(key, QStringLiteral("sk-") + loneSurrogate));
        ADD_FAILURE() << "no failure";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.errorCase(), KeychainError::Case::invalidValue);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Keyring value could not be encoded"));
    }
    // The refused save left the earlier value in place.
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-kept"));
    test::await(keychain.deleteItem(key));
}

TEST(KeychainServiceTest, StoreFailuresAreToldApartAndFailSavesAndDeletes)
{
    test::FakeSecretStore store;
    // The fake store stands in for the keyring, so failures can be switched on and off.
    const KeychainService keychain(KeychainService::defaultService(), store);
    test::await(keychain.save(key, QStringLiteral("sk-stored")));

    struct Case {
        const char *name;
        SecretStoreError failure;
        // What a read gives: nothing, or this failure.
        std::optional<KeychainError::Case> readFailure;
        KeychainError::Case writeFailure;
        QString description;
    };
    // A store error with a plain code maps to unhandled, with the code in the description, and a
    // read then gives nothing; a locked error makes both reads and writes fail as locked.
    const Case cases[] = {
        {"unreachable", SecretStoreError(-25300, QStringLiteral("no service")), std::nullopt,
         KeychainError::Case::unhandled, QStringLiteral("Keyring error -25300")},
        {"locked", SecretStoreError::locked(QStringLiteral("dismissed")), KeychainError::Case::locked,
         KeychainError::Case::locked, QStringLiteral("Keyring is locked")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.failWith(c.failure);
        try {
            // If the read returns, it must give nothing and the case must expect no read failure;
            // if it throws, the failure must be the one the case names.
            EXPECT_EQ(test::await(keychain.read(key)), std::nullopt);
            EXPECT_EQ(c.readFailure, std::nullopt) << "no failure";
        } catch (const KeychainError &error) {
            EXPECT_EQ(std::optional(error.errorCase()), c.readFailure);
            EXPECT_EQ(error.errorDescription(), c.description);
        }
        // The presence check reports false under both failures instead of throwing.
        EXPECT_FALSE(test::await(keychain.contains(key)));
        expectEachFails({{"save", [&] { test::await(keychain.save(key, QStringLiteral("x"))); }},
                         {"delete", [&] { test::await(keychain.deleteItem(key)); }}},
                        c.writeFailure, c.description);
    }
    // Clearing the failure shows the failed saves and deletes left the stored value untouched.
    store.failWith(std::nullopt);
    EXPECT_EQ(test::await(keychain.read(key)), QStringLiteral("sk-stored"));
}

// A store that never answers by itself: each call blocks until its waiter gives up on it, as
// libsecret blocks while an unlock prompt waits for the user. It can say it waits for the user.
class UnansweringStore final : public SecretStore {
public:
    explicit UnansweringStore(bool prompting = false)
        : prompting_(prompting)
    {}
    // Waits for store calls before the counters below are destroyed, since block() still touches
    // them after its waiter gives up.
    ~UnansweringStore() override { KeychainService::waitForStoreCalls(); }

    std::optional<QByteArray> read(const QString &, const QString &) override
    {
        block();
        return std::nullopt;
    }
    bool contains(const QString &, const QString &) override
    {
        block();
        return true;
    }
    void write(const QString &, const QString &, const QByteArray &) override { block(); }
    void remove(const QString &, const QString &) override { block(); }

    // Calls that have started blocking, and calls that ended because their waiter gave up.
    int startedCalls() const { return started_; }
    int endedCalls() const { return ended_; }

private:
    void block()
    {
        // block() needs the call being served, to hand it a canceller; ASSERT_NE returns at once
        // if there is none.
        SecretStoreCall *call = SecretStoreCall::current();
        ASSERT_NE(call, nullptr);
        std::promise<void> given;
        // Whether the call waits for the user decides how its time-out is reported: the prompting
        // cases expect locked rather than timedOut.
        call->setAwaitingUser(prompting_);
        // The lambda holds given by reference, so the canceller is cleared below before given goes
        // out of scope.
        call->setCanceller([&given] { given.set_value(); });
        ++started_;
        // Blocks this thread until the waiter cancels the call.
        given.get_future().wait();
        call->setCanceller({});
        ++ended_;
        // The waiter has already given up; throwing keeps the store from giving a result for a
        // call that was abandoned.
        throw SecretStoreError(-1, QStringLiteral("cancelled"));
    }
    const bool prompting_;
    // block() waits on a future, so it runs off the test's thread while spinUntil polls these
    // counters there; hence atomics.
    std::atomic<int> started_ = 0;
    std::atomic<int> ended_ = 0;
};

// Every call ends at its time limit, in the virtual time of the test's clock, and what it
// waited on is ended too; a cancelled task ends its call at once.
TEST(KeychainServiceTest, ACallThatIsNeverAnsweredEndsAtItsTimeLimit)
{
    // Time limits are counted in this clock's virtual time, so advance() alone decides when they
    // expire.
    test::FakeClock clock;
    struct Case {
        const char *name;
        bool prompting;
        std::function<QCoro::Task<void>(const KeychainService &, CancellationToken)> call;
        std::chrono::milliseconds limit;
        std::optional<KeychainError::Case> failure;
    };
    const Case cases[] = {
        {"read", false,
         [](const KeychainService &k, CancellationToken t) -> QCoro::Task<void> { co_await k.read(key, t); },
         KeychainService::readTimeLimit, KeychainError::Case::timedOut},
        {"read while the unlock prompt waits", true,
         [](const KeychainService &k, CancellationToken t) -> QCoro::Task<void> { co_await k.read(key, t); },
         KeychainService::readTimeLimit, KeychainError::Case::locked},
        {"presence check", false,
         [](const KeychainService &k, CancellationToken t) -> QCoro::Task<void> {
             // An unanswered presence check ends at its limit with false and no failure; true
             // would be a wrong answer.
             if (co_await k.contains(key, t))
                 ADD_FAILURE() << "found";
         },
         KeychainService::readTimeLimit, std::nullopt},
        {"save", false,
         [](const KeychainService &k, CancellationToken t) -> QCoro::Task<void> {
             co_await k.save(key, QStringLiteral("sk"), t);
         },
         KeychainService::windowTimeLimit, KeychainError::Case::timedOut},
        {"delete", true,
         [](const KeychainService &k, CancellationToken t) -> QCoro::Task<void> {
             co_await k.deleteItem(key, t);
         },
         KeychainService::windowTimeLimit, KeychainError::Case::locked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweringStore store(c.prompting);
        const KeychainService keychain(KeychainService::defaultService(), store);
        bool ended = false;
        std::optional<KeychainError::Case> failure;
        // The task borrows the loop's locals by reference, and the handle keeps it alive for this
        // iteration only.
        TaskHandle task = spawnTask([&](CancellationToken token) -> QCoro::Task<void> {
            try {
                // Named (GCC 12, see Task.h).
                auto calling = c.call(keychain, token);
                co_await std::move(calling);
            } catch (const KeychainError &error) {
                failure = error.errorCase();
            }
            ended = true;
        });
        // Advancing the clock only once the store call is in flight, so the limit is measured from
        // that call.
        ASSERT_TRUE(test::spinUntil([&] { return store.startedCalls() == 1; }));
        // One millisecond short of the limit must not end the call; the last millisecond must.
        clock.advance(c.limit - std::chrono::milliseconds(1));
        EXPECT_FALSE(ended) << "ended before its time limit";
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(test::spinUntil([&] { return ended; }));
        EXPECT_EQ(failure, c.failure);
        // The ended call must also have released the store's blocked call, through its canceller.
        EXPECT_TRUE(test::spinUntil([&] { return store.endedCalls() == 1; })) << "the store's call goes on";
    }

    UnansweringStore store;
    const KeychainService keychain(KeychainService::defaultService(), store);
    bool cancelled = false;
    // No clock advance here: cancelling the task alone must end the read with CancellationError
    // and release the store's call.
    TaskHandle task = spawnTask([&](CancellationToken token) -> QCoro::Task<void> {
        try {
            // Named (GCC 12, see Task.h).
            auto reading = keychain.read(key, token);
            co_await std::move(reading);
        } catch (const CancellationError &) {
            cancelled = true;
        }
    });
    ASSERT_TRUE(test::spinUntil([&] { return store.startedCalls() == 1; }));
    task.cancel();
    EXPECT_TRUE(test::spinUntil([&] { return cancelled; }));
    EXPECT_TRUE(test::spinUntil([&] { return store.endedCalls() == 1; }));
}

// A keyring of the test's own, on a bus of its own, so that locking it touches no other
// test's items: gnome-keyring unlocked with a password, as at login. No prompter is on that bus,
// so an unlock prompt is dismissed as soon as it is asked for, as when the user cancels it.
// libsecret talks to the session bus of the process alone, so the test body runs again in a
// child process of this program whose session bus is that one.
class LockedKeyringTest : public ::testing::Test {
protected:
    // In the test's process: starts the bus and the keyring, runs the test again in a child on
    // them, and gives false. In that child: true, and the body goes on.
    bool inOwnKeyring()
    {
        // Set only in the child, which then runs the test body on the private keyring.
        if (qEnvironmentVariableIsSet(childVariable))
            return true;
        test::PrivateBus bus;
        QTemporaryDir home;
        EXPECT_TRUE(bus.isUp() && home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        QProcessEnvironment keyringEnvironment = environment;
        // A home and XDG folders inside a temporary directory give the daemon a keyring of its
        // own, apart from the user's.
        keyringEnvironment.insert(QStringLiteral("HOME"), home.path());
        for (const char *folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = home.filePath(QString::fromLatin1(folder));
            QDir().mkpath(path);
            // Owner-only access, as the XDG base directory spec requires of XDG_RUNTIME_DIR.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            keyringEnvironment.insert(QString::fromLatin1(folder), path);
        }
        QProcess daemon;
        daemon.setProcessEnvironment(keyringEnvironment);
        // With --unlock the daemon reads the login password from standard input, written and
        // closed below, so the login keyring starts unlocked.
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                      QStringLiteral("--components=secrets")});
        EXPECT_TRUE(daemon.waitForStarted());
        daemon.write("wendle-private-keyring");
        daemon.closeWriteChannel();
        // Polls until the daemon has claimed the Secret Service name, since a child started before
        // that would find no keyring.
        QDBusConnection connection = bus.connect(QStringLiteral("locked-keyring-test"));
        EXPECT_TRUE(test::spinUntil([&] {
            return connection.interface()
                ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                .value();
        }));

        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        // The child gets the private bus but keeps the real HOME; only the daemon gets the
        // temporary one.
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Reruns this program with a filter naming only the current test.
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2")
                 .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))});
        EXPECT_TRUE(
            test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::minutes(2)));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        // Exit code 0 alone would also pass if the filter matched nothing, so the output must show
        // one test passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
        daemon.terminate();
        daemon.waitForFinished(5000);
        // False makes the parent's test body return at once, its checks having been done by the
        // child.
        return false;
    }

    // Waits for store calls at the end of each test, in the parent and in the child.
    void TearDown() override { KeychainService::waitForStoreCalls(); }

    static void lock()
    {
        QDBusInterface service(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QDBusConnection::sessionBus());
        // Locks the login collection over the session bus, which in the child is the private one.
        const QDBusMessage reply =
            service.call(QStringLiteral("Lock"),
                         QVariant::fromValue(QList<QDBusObjectPath>{
                             QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))}));
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
    }

    // A fresh KeychainService on every call, always for this test's service name.
    KeychainService keychain() { return KeychainService(service_); }

    static constexpr const char *childVariable = "WENDLE_OWN_KEYRING_CHILD";
    // Declared before the override so it outlives its use as the shared store.
    SecretServiceKeychain keyring_;
    Shared<SecretStore>::Override useKeyring_{keyring_};
    const QString service_ = uniqueService();
};

TEST_F(LockedKeyringTest, ALockedKeyIsToldFromAMissingOneAndIsNeitherReplacedNorReportedGone)
{
    // In the parent, the child has already run this body.
    if (!inOwnKeyring())
        return;
    const KeychainService keychain = this->keychain();
    test::await(keychain.save(key, QStringLiteral("sk-stored")));
    lock();

    // The main thread goes on while the keyring is asked.
    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(0);
    try {
        test::await(keychain.read(key));
        ADD_FAILURE() << "no failure";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.errorCase(), KeychainError::Case::locked);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Keyring is locked"));
    }
    EXPECT_GT(ticks, 0);
    ticker.stop();

    // A key never stored is reported missing even while the keyring is locked, not as locked.
    EXPECT_EQ(test::await(keychain.read(KeychainAccount(QStringLiteral("never_stored")))), std::nullopt)
        << "a missing key stays missing";
    // Finding the item needs no unlock, unlike reading its secret.
    EXPECT_TRUE(test::await(keychain.contains(key))) << "found without an unlock";
    expectEachFails(
        {{"save", [&] { test::await(keychain.save(key, QStringLiteral("sk-other"))); }},
         {"save of a new item",
          [&] {
              test::await(keychain.save(KeychainAccount(QStringLiteral("new")), QStringLiteral("sk-new")));
          }},
         {"delete", [&] { test::await(keychain.deleteItem(key)); }}},
        KeychainError::Case::locked);
    // The failed save and delete changed nothing: the old item is still there and no new one was
    // made.
    EXPECT_TRUE(test::await(keychain.contains(key))) << "still stored";
    EXPECT_FALSE(test::await(keychain.contains(KeychainAccount(QStringLiteral("new")))));
}

// The user's dictation with the key stored in a keyring that came back locked.
TEST_F(LockedKeyringTest, ADictationSaysTheKeyringIsLocked)
{
    if (!inOwnKeyring())
        return;
    test::await(keychain().save(key, QStringLiteral("sk-stored")));
    lock();
    const QTemporaryDir settings;
    test::DictationFakes fakes(settings.filePath(QStringLiteral("defaults.json")));
    *fakes.keychain = keychain();
    // Online-only transcription needs the key, so the locked keyring stops the dictation.
    Settings::transcriptionMode.write(TranscriptionMode::onlineOnly);
    fakes.record();
    EXPECT_THROW(test::await(fakes.manager->stopAndTranscribe()), KeychainError);
    ASSERT_TRUE(fakes.manager->error());
    EXPECT_EQ(fakes.manager->error()->errorDescription(), QStringLiteral("Keyring is locked"));
    // The failure comes before any request is sent to the cloud.
    EXPECT_TRUE(fakes.cloudRequests.empty());
    EXPECT_TRUE(fakes.manager->failedAudioURL()) << "kept for a retry once the keyring is unlocked";
}

} // namespace
} // namespace wendle
