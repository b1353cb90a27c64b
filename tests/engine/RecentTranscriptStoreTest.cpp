/*
 * Tests the store of recent transcripts kept in user defaults. add trims the text, drops blanks
 * and keeps the newest five, newest first. The list is written as one compact JSON array under a
 * single key, with dates stored as seconds since 2001-01-01 UTC. The tests also cover the history
 * switch, clear and unreadable data, and show that loading keeps the good records without
 * rewriting the key. Becoming the active application rereads both keys. Watch counts item and
 * enabled notifications and every defaults write, so a test can show that a declined or unchanged
 * operation stays silent.
 */
#include "engine/RecentTranscriptStore.h"
#include "core/UserDefaults.h"
#include "engine/Settings.h"

#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace wendle;
using namespace Qt::StringLiterals;
namespace Keys = wendle::Settings;

namespace {

// A missing key or a value that is not a JSON array reads as an empty array.
QJsonArray storedArray(UserDefaults &defaults)
{
    return QJsonDocument::fromJson(defaults.data(Keys::recentTranscripts.key()).value_or(QByteArray()))
        .array();
}

QStringList texts(const QList<RecentTranscript> &items)
{
    QStringList list;
    for (const RecentTranscript &item : items)
        list.append(item.text);
    return list;
}

// Builds one record in the stored format, with a new random id on each call. Its createdAt of
// 700000000.25 reads as 2023-03-08 20:26:40.250 UTC, as ReadsStoredRecords expects.
QJsonObject record(const QString &text, const char *engine = "openAI")
{
    return QJsonObject{
        {u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {u"text"_s, text},
        {u"createdAt"_s, 700000000.25},
        {u"engine"_s, QString::fromUtf8(engine)},
    };
}

// Writes straight to defaults without going through the store, as another writer would.
void storeRecords(UserDefaults &defaults, const QJsonArray &array)
{
    defaults.set(Keys::recentTranscripts.key(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Emits the application-state signal as if the app came to the front, which is when the store
// rereads its keys.
void becomeActive()
{
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

// Counts notifications of a store's two properties and writes to its defaults.
struct Watch {
    explicit Watch(RecentTranscriptStore &store)
        : items(store.observeItems([this] { ++itemChanges; }))
        , enabled(store.observeEnabled([this] { ++enabledChanges; }))
    {
        // context is the receiver, so the connection ends when the Watch is destroyed.
        QObject::connect(&store.defaults(), &UserDefaults::changed, &context, [this] { ++writes; });
    }
    int itemChanges = 0;
    int enabledChanges = 0;
    int writes = 0;
    // Kept as members, so the counting lasts as long as the Watch does.
    Subscription items;
    Subscription enabled;
    QObject context;
};

} // namespace

TEST(RecentTranscriptStore, AddTrimsTextAndStoresTheRecordFormat)
{
    test::ScopedDefaults defaults;
    test::FakeClock clock;
    // A fixed clock makes createdAt exact to the millisecond.
    clock.setNow(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 321), Qt::UTC));
    RecentTranscriptStore store(*defaults);
    EXPECT_TRUE(store.enabled()) << "no stored choice means history is on";

    store.add(u"  Hello there\n"_s, RecentTranscriptEngine::local, u"de"_s);
    // The later add comes first in both the items and the stored array.
    store.add(u"\tsecond"_s, RecentTranscriptEngine::openAI, std::nullopt);

    ASSERT_EQ(store.items().size(), 2);
    const QJsonArray stored = storedArray(*defaults);
    ASSERT_EQ(stored.size(), 2);
    const QJsonObject newest = stored[0].toObject();
    const QJsonObject oldest = stored[1].toObject();
    EXPECT_EQ(newest[u"text"].toString(), u"second"_s);
    // A missing language leaves the member out; it is not written as null.
    EXPECT_FALSE(newest.contains(u"languageCode")) << "no language code, no member";
    EXPECT_EQ(oldest[u"text"].toString(), u"Hello there"_s);
    EXPECT_EQ(oldest[u"engine"].toString(), u"local"_s);
    EXPECT_EQ(oldest[u"languageCode"].toString(), u"de"_s);
    // Stored ids are upper-case text without braces.
    EXPECT_EQ(oldest[u"id"].toString(), store.items()[1].id.toString(QUuid::WithoutBraces).toUpper());
    // 2024-05-06T07:08:09.321Z in seconds since 2001-01-01T00:00:00Z.
    EXPECT_DOUBLE_EQ(oldest[u"createdAt"].toDouble(), 736672089.321);
}

TEST(RecentTranscriptStore, BlankTextIsDeclined)
{
    test::ScopedDefaults defaults;
    RecentTranscriptStore store(*defaults);
    Watch watch(store);
    // The last string ends in U+2003, so trimming must treat Unicode white space as blank, not
    // only ASCII.
    for (const QString &blank : {u""_s, u"   "_s, u" \t\r\n \u2003"_s})
        store.add(blank, RecentTranscriptEngine::openAI, std::nullopt);
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_EQ(watch.itemChanges, 0);
    EXPECT_EQ(watch.writes, 0);
}

TEST(RecentTranscriptStore, TheSixthAddDropsTheOldest)
{
    test::ScopedDefaults defaults;
    RecentTranscriptStore store(*defaults);
    // Six adds against a limit of five.
    for (const char *text : {"one", "two", "three", "four", "five", "six"})
        store.add(QString::fromUtf8(text), RecentTranscriptEngine::openAI, std::nullopt);

    const QStringList newestFirst{u"six"_s, u"five"_s, u"four"_s, u"three"_s, u"two"_s};
    EXPECT_EQ(texts(store.items()), newestFirst);
    EXPECT_EQ(storedArray(*defaults).size(), 5);
    EXPECT_EQ(storedArray(*defaults)[0].toObject()[u"text"].toString(), u"six"_s);
}

TEST(RecentTranscriptStore, NothingIsWrittenWhileHistoryIsOff)
{
    test::ScopedDefaults defaults;
    // The choice is stored before the store is built, because the store reads it when it starts.
    defaults->set(Keys::keepRecentTranscripts.key(), false);
    RecentTranscriptStore store(*defaults);
    Watch watch(store);
    EXPECT_FALSE(store.enabled());

    // The add is declined silently: no item, no write, and the key is never created.
    store.add(u"secret"_s, RecentTranscriptEngine::openAI, std::nullopt);
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_EQ(watch.writes, 0);
    EXPECT_FALSE(defaults->contains(Keys::recentTranscripts.key()));
}

TEST(RecentTranscriptStore, TurningHistoryOffForgetsTheListAndOnBringsNothingBack)
{
    test::ScopedDefaults defaults;
    RecentTranscriptStore store(*defaults);
    store.add(u"kept"_s, RecentTranscriptEngine::openAI, std::nullopt);

    // Switching off removes the list key itself, not just its contents, and stores false as the
    // choice.
    store.setEnabled(false);
    EXPECT_FALSE(store.enabled());
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(defaults->contains(Keys::recentTranscripts.key()));
    EXPECT_EQ(defaults->object(Keys::keepRecentTranscripts.key()), QVariant(false));

    // Nothing was kept while history was off, so switching it back on starts with an empty list.
    store.setEnabled(true);
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_EQ(defaults->object(Keys::keepRecentTranscripts.key()), QVariant(true));
    store.add(u"again"_s, RecentTranscriptEngine::openAI, std::nullopt);
    EXPECT_EQ(texts(store.items()), QStringList{u"again"_s});
}

TEST(RecentTranscriptStore, ClearRemovesTheListButNotTheChoice)
{
    test::ScopedDefaults defaults;
    defaults->set(Keys::keepRecentTranscripts.key(), true);
    RecentTranscriptStore store(*defaults);
    store.add(u"first"_s, RecentTranscriptEngine::openAI, std::nullopt);

    // clear removes the list key but leaves the stored choice as it was.
    store.clear();
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(defaults->contains(Keys::recentTranscripts.key()));
    EXPECT_EQ(defaults->object(Keys::keepRecentTranscripts.key()), QVariant(true));
    EXPECT_TRUE(store.enabled());

    store.add(u"later"_s, RecentTranscriptEngine::local, std::nullopt);
    EXPECT_EQ(texts(store.items()), QStringList{u"later"_s});
}

TEST(RecentTranscriptStore, RecordsSurviveARestartExactly)
{
    QTemporaryDir folder;
    // A file-backed defaults, so a second object on the same path reads what the first one wrote.
    const QString path = folder.filePath(u"defaults.json"_s);
    test::FakeClock clock;
    QList<RecentTranscript> before;
    {
        FileUserDefaults defaults(path);
        RecentTranscriptStore store(defaults);
        // 999 ms checks that milliseconds survive. The next date is before 2001, so its stored
        // seconds are negative and must read back too.
        clock.setNow(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
        store.add(u"with a language"_s, RecentTranscriptEngine::local, u"fr"_s);
        clock.setNow(QDateTime(QDate(1999, 6, 1), QTime(0, 0, 0, 1), Qt::UTC)); // before 2001
        store.add(u"without / one"_s, RecentTranscriptEngine::openAI, std::nullopt);
        before = store.items();
    }
    // The first defaults and store have gone out of scope, so these read the file from scratch.
    FileUserDefaults defaults(path);
    RecentTranscriptStore store(defaults);
    EXPECT_EQ(store.items(), before);
}

TEST(RecentTranscriptStore, LoadingKeepsTheFirstFiveAndLeavesTheStoredListAlone)
{
    test::ScopedDefaults defaults;
    QJsonArray seven;
    // Records "0" to "6" in array order. The first in the array reads as the newest.
    for (int i = 0; i < 7; ++i)
        seven.append(record(QString::number(i)));
    storeRecords(*defaults, seven);

    RecentTranscriptStore store(*defaults);
    EXPECT_EQ(texts(store.items()), (QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    // Loading keeps the first five, but the stored array stays at seven until the next add writes
    // five.
    EXPECT_EQ(storedArray(*defaults).size(), 7) << "loading does not rewrite";
    store.add(u"new"_s, RecentTranscriptEngine::openAI, std::nullopt);
    EXPECT_EQ(storedArray(*defaults).size(), 5);
}

TEST(RecentTranscriptStore, ReadsStoredRecords)
{
    QJsonObject nullLanguage = record(u"null language"_s);
    // A null languageCode reads as no language.
    nullLanguage[u"languageCode"] = QJsonValue::Null;
    nullLanguage[u"extra"] = 42; // unknown members are ignored
    QJsonObject lowerCaseId = record(u"lower-case id"_s, "local");
    // A lower-case id is accepted, although the store writes upper case.
    lowerCaseId[u"id"] = u"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_s;
    // 0 seconds is the reference moment itself, 2001-01-01 00:00 UTC.
    lowerCaseId[u"createdAt"] = 0;
    lowerCaseId[u"languageCode"] = u"en"_s;

    test::ScopedDefaults defaults;
    storeRecords(*defaults, {nullLanguage, lowerCaseId});
    RecentTranscriptStore store(*defaults);
    ASSERT_EQ(store.items().size(), 2);
    EXPECT_EQ(store.items()[0].languageCode, std::nullopt);
    EXPECT_EQ(store.items()[0].createdAt, QDateTime(QDate(2023, 3, 8), QTime(20, 26, 40, 250), Qt::UTC));
    EXPECT_EQ(store.items()[1].id, QUuid::fromString(u"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_s));
    EXPECT_EQ(store.items()[1].engine, RecentTranscriptEngine::local);
    EXPECT_EQ(store.items()[1].languageCode, u"en"_s);
    EXPECT_EQ(store.items()[1].createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
}

// One unreadable record costs only itself; the others load, and the next add writes the list
// without it.
TEST(RecentTranscriptStore, ABadRecordAmongGoodOnesIsLeftOut)
{
    // Makes a record in which a single member holds the given value.
    const auto with = [](const char *member, const QJsonValue &value) {
        QJsonObject bad = record(u"bad"_s);
        bad[QString::fromUtf8(member)] = value;
        return bad;
    };
    QJsonObject noDate = record(u"bad"_s);
    noDate.remove(u"createdAt");
    const std::vector<std::pair<const char *, QJsonValue>> cases{
        {"unknown engine", with("engine", u"whisper"_s)},
        {"no createdAt", noDate},
        {"createdAt as a string", with("createdAt", u"700000000"_s)},
        {"an id that is no UUID", with("id", u"not-a-uuid"_s)},
        {"a braced id", with("id", u"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"_s)},
        {"text as a number", with("text", 5)},
        {"languageCode as a number", with("languageCode", 5)},
        {"a date no clock can give", with("createdAt", 1e300)},
        {"not an object", QJsonValue(u"record"_s)},
    };
    // The bad record sits between two good ones, so the result shows that only the bad record is
    // skipped and reading goes on after it.
    for (const auto &[what, bad] : cases) {
        SCOPED_TRACE(what);
        test::ScopedDefaults defaults;
        storeRecords(*defaults, {record(u"newer"_s), bad, record(u"older"_s)});
        RecentTranscriptStore store(*defaults);
        EXPECT_EQ(texts(store.items()), (QStringList{u"newer"_s, u"older"_s}));
        EXPECT_EQ(storedArray(*defaults).size(), 3) << "loading does not rewrite";

        store.add(u"newest"_s, RecentTranscriptEngine::openAI, std::nullopt);
        // The rewrite holds newest, newer and older: three records with the bad one gone, and
        // older last.
        EXPECT_EQ(storedArray(*defaults).size(), 3);
        EXPECT_EQ(storedArray(*defaults)[2].toObject()[u"text"].toString(), u"older"_s);
    }
}

TEST(RecentTranscriptStore, UnreadableStoredValues)
{
    struct Case {
        const char *what;
        QVariant stored;
        // Whether loading leaves the stored key in place.
        bool keyKept;
    };
    // By this table, bytes that are not JSON, a JSON object, and an array with no readable record
    // get the key removed. A string value and an empty array are left where they are.
    const std::vector<Case> cases{
        {"not JSON", QVariant(QByteArray("[{\"id\":")), false},
        {"a JSON object", QVariant(QByteArray("{}")), false},
        {"only bad records", QVariant(QJsonDocument(QJsonArray{QJsonObject{}}).toJson()), false},
        {"a string, not data", QVariant(u"[]"_s), true},
        {"an empty array", QVariant(QByteArray("[]")), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::ScopedDefaults defaults;
        defaults->set(Keys::recentTranscripts.key(), c.stored);
        RecentTranscriptStore store(*defaults);
        EXPECT_TRUE(store.items().isEmpty());
        EXPECT_EQ(defaults->contains(Keys::recentTranscripts.key()), c.keyKept);
    }
}

TEST(RecentTranscriptStore, ActivationReadsBothKeysAgainAndNotifiesOnlyForChanges)
{
    test::ScopedDefaults defaults;
    RecentTranscriptStore store(*defaults);
    store.add(u"one"_s, RecentTranscriptEngine::openAI, std::nullopt);
    Watch watch(store);

    // Rereading unchanged values notifies nobody and writes nothing.
    becomeActive();
    EXPECT_EQ(watch.itemChanges, 0) << "equal contents notify nobody";
    EXPECT_EQ(watch.enabledChanges, 0);
    EXPECT_EQ(watch.writes, 0);

    // Becoming inactive does not trigger a reread, so the writes that follow stay unseen until the
    // next activation.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    storeRecords(*defaults, {record(u"from elsewhere"_s)});
    // The string "no" is stored in place of a bool and must read as false.
    defaults->set(Keys::keepRecentTranscripts.key(), u"no"_s);
    EXPECT_EQ(watch.itemChanges, 0) << "only activation reads the keys";

    becomeActive();
    EXPECT_EQ(texts(store.items()), QStringList{u"from elsewhere"_s});
    EXPECT_FALSE(store.enabled()) << "a stored string reads as a bool";
    EXPECT_EQ(watch.itemChanges, 1);
    EXPECT_EQ(watch.enabledChanges, 1);
}

TEST(RecentTranscriptStore, ActivationReadsTheSettingsFileAsItIsNow)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"defaults.json"_s);
    FileUserDefaults defaults(path);
    RecentTranscriptStore store(defaults);
    store.add(u"one"_s, RecentTranscriptEngine::openAI, std::nullopt);

    {
        // Another hand on the file while the program is in the background.
        FileUserDefaults elsewhere(path);
        storeRecords(elsewhere, {record(u"from elsewhere"_s)});
        // Written through the typed key, as the program writes the choice.
        Keys::keepRecentTranscripts.write(elsewhere, false);
    }
    // Activation rereads the file as it is on disk, so the writes made through the other object
    // show up.
    becomeActive();
    EXPECT_EQ(texts(store.items()), QStringList{u"from elsewhere"_s});
    EXPECT_FALSE(store.enabled());
}

// The copies of a settings file that could not be read hold the history of their day.
TEST(RecentTranscriptStore, ClearingTheHistoryRemovesTheKeptCopiesOfUnreadableFiles)
{
    const std::vector<std::pair<const char *, std::function<void(RecentTranscriptStore &)>>> cases{
        {"clear", [](RecentTranscriptStore &store) { store.clear(); }},
        {"history switched off", [](RecentTranscriptStore &store) { store.setEnabled(false); }},
    };
    for (const auto &[what, forget] : cases) {
        SCOPED_TRACE(what);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"defaults.json"_s);
        // A file cut off in the middle of a value cannot be parsed, and opening it sets aside
        // exactly one copy.
        QFile broken(path);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(R"({"values": {"recentTranscripts": )");
        broken.close();
        FileUserDefaults defaults(path);
        ASSERT_EQ(defaults.setAsideCopies().size(), 1);

        RecentTranscriptStore store(defaults);
        store.add(u"one"_s, RecentTranscriptEngine::openAI, std::nullopt);
        // Adding a transcript leaves the set-aside copy in place.
        EXPECT_EQ(defaults.setAsideCopies().size(), 1) << "a new transcript leaves them";
        // Both ways of forgetting must empty the list of set-aside copies.
        forget(store);
        EXPECT_TRUE(defaults.setAsideCopies().isEmpty());
    }
}
