#include "core/UserDefaults.h"

#include "support/FileAccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>

using namespace wendle;

namespace {

struct Sample {
    const char *key;
    QVariant value;
};

QList<Sample> samples()
{
    return {
        {"bool", QVariant(false)},
        {"integer", QVariant::fromValue(qint64(9007199254740993))},
        {"double", QVariant(1.5)},
        {"wholeDouble", QVariant(2.0)},
        {"string", QVariant(QStringLiteral("Grüße, \"quoted\"\n"))},
        {"emptyString", QVariant(QString())},
        {"data", QVariant(QByteArray("\x00\xff{", 3))},
        {"array", QVariant(QVariantList{true, qint64(1), QStringLiteral("x")})},
        {"dictionary", QVariant(QVariantMap{{QStringLiteral("a"), 0.25}})},
    };
}

} // namespace

TEST(UserDefaults, EveryValueKeepsItsTypeAcrossARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendle/defaults.json"));
    {
        FileUserDefaults defaults(path);
        for (const Sample &s : samples())
            defaults.set(QString::fromUtf8(s.key), s.value);
    }
    FileUserDefaults reopened(path);
    for (const Sample &s : samples()) {
        SCOPED_TRACE(s.key);
        const QVariant read = reopened.object(QString::fromUtf8(s.key));
        EXPECT_EQ(read.typeId(), s.value.typeId());
        EXPECT_EQ(read, s.value);
    }
}

TEST(UserDefaults, FileIsPrivateAndWrittenWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendle/defaults.json"));
    FileUserDefaults defaults(path);
    defaults.set(QStringLiteral("k"), QStringLiteral("v"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("wendle"))).entryList(QDir::Files),
              QStringList{QStringLiteral("defaults.json")})
        << "no temporary file left behind";
}

TEST(UserDefaults, UnparsableFileIsKeptAsideAndReadingGoesOnFromDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ \"values\": { \"pasteAtCursor\": ");
    file.close();

    FileUserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains(QStringLiteral("pasteAtCursor")));
    ASSERT_FALSE(defaults.setAsidePath().isEmpty());
    QFile kept(defaults.setAsidePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ \"values\": { \"pasteAtCursor\": "));

    defaults.set(QStringLiteral("pasteAtCursor"), false);
    EXPECT_TRUE(QFile::exists(defaults.setAsidePath())) << "a later write leaves the copy alone";
}

TEST(UserDefaults, AFileThatCannotBeReadIsNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QByteArray saved =
        R"({"format":1,"values":{"transcriptionMode":{"type":"string","value":"localOnly"}}})";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(saved);
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    {
        test::WithoutFileAccessOverride unprivileged;
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "this process reads files whatever their mode";

        FileUserDefaults defaults(path);
        EXPECT_TRUE(defaults.isUnreadable());
        EXPECT_TRUE(defaults.keys().isEmpty()) << "runs on defaults";
        // The launch fixes write, and so do the preferences: the values are kept in memory.
        defaults.set(QStringLiteral("transcriptionMode"), QStringLiteral("auto"));
        defaults.remove(QStringLiteral("recentTranscripts"));
        EXPECT_EQ(defaults.string(QStringLiteral("transcriptionMode")), QStringLiteral("auto"));
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("defaults.json")});

    // Once it can be read again, the settings come back and saving resumes.
    FileUserDefaults later(path);
    EXPECT_FALSE(later.isUnreadable());
    EXPECT_EQ(later.string(QStringLiteral("transcriptionMode")), QStringLiteral("localOnly"));
}

TEST(UserDefaults, UndecodableEntryKeepsTheOthersAndACopyOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"format":1,"values":{"good":{"type":"string","value":"x"},)"
               R"("bad":{"type":"colour","value":"red"}}})");
    file.close();

    FileUserDefaults defaults(path);
    EXPECT_EQ(defaults.object(QStringLiteral("good")), QVariant(QStringLiteral("x")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("bad")));
    EXPECT_TRUE(QFile::exists(defaults.setAsidePath()));
}

TEST(UserDefaults, ChangeSignalPerKeyOnlyOnRealChange)
{
    UserDefaults defaults;
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.set(QStringLiteral("a"), true);
    defaults.set(QStringLiteral("a"), true);
    defaults.set(QStringLiteral("a"), qint64(1)); // same number, other type: a change
    defaults.remove(QStringLiteral("a"));
    defaults.remove(QStringLiteral("a"));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("a"));
}

TEST(UserDefaults, ReloadNotifiesOnlyKeysWhoseValueChanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    FileUserDefaults writer(path);
    writer.set(QStringLiteral("same"), 1.0);
    writer.set(QStringLiteral("changes"), QStringLiteral("old"));

    FileUserDefaults reader(path);
    writer.set(QStringLiteral("changes"), QStringLiteral("new"));
    QSignalSpy spy(&reader, &UserDefaults::changed);
    reader.reload();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("changes"));
}

TEST(UserDefaults, ConventionalReadings)
{
    UserDefaults d;
    struct Case {
        QVariant stored;
        std::optional<QString> string;
        bool boolean;
        double number;
    };
    const QList<Case> cases{
        {QVariant(), std::nullopt, false, 0},
        {QVariant(QStringLiteral("auto")), QStringLiteral("auto"), false, 0},
        {QVariant(QStringLiteral("YES")), QStringLiteral("YES"), true, 0},
        {QVariant(QStringLiteral("  true")), QStringLiteral("  true"), true, 0},
        {QVariant(QStringLiteral("false")), QStringLiteral("false"), false, 0},
        {QVariant(QStringLiteral("007")), QStringLiteral("007"), true, 7},
        {QVariant(QStringLiteral("0")), QStringLiteral("0"), false, 0},
        {QVariant::fromValue(qint64(3)), QStringLiteral("3"), true, 3},
        {QVariant(1.5), QStringLiteral("1.5"), true, 1.5},
        {QVariant(true), QStringLiteral("1"), true, 1},
        {QVariant(QByteArray("x")), std::nullopt, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        if (c.stored.isValid())
            d.set(QStringLiteral("k"), c.stored);
        else
            d.remove(QStringLiteral("k"));
        EXPECT_EQ(d.string(QStringLiteral("k")), c.string);
        EXPECT_EQ(d.boolValue(QStringLiteral("k")), c.boolean);
        EXPECT_DOUBLE_EQ(d.doubleValue(QStringLiteral("k")), c.number);
    }
    EXPECT_THROW(d.set(QStringLiteral("k"), QVariant(QSize(1, 1))), std::invalid_argument);
}
