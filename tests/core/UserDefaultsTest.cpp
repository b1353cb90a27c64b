/*
 * Tests of UserDefaults and FileUserDefaults, which keep values in a JSON file under a "values"
 * object. One group checks the file itself: each stored type comes back with its type, the file
 * has mode 0600, a full disk leaves the old file intact, unparsable or unreadable files are kept
 * rather than overwritten, and edits made by hand or while the program runs are merged and read
 * back. The rest check the change signal, reload and the conventional readings. The helpers read
 * and write files directly so the tests can see exactly what reached disk, and SmallFilesystem
 * supplies a disk that can be made full.
 */
#include "core/UserDefaults.h"

#include "support/FileAccess.h"
#include "support/LogCapture.h"

#include "core/Logging.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace wendle;
using namespace Qt::StringLiterals;

namespace {

// A key paired with a value whose type as well as content must survive being stored.
struct Sample {
    const char *key;
    QVariant value;
};

// One value per storable type, each with an edge case. The integer 9007199254740993 is 2^53+1,
// which no double holds exactly, so reading it back equal as qint64 shows integers never pass
// through double. The double 2.0 has no fraction and must still read back as a double. The string
// carries non-ASCII text, a quote and a newline, and the data carries a NUL, 0xff and a brace.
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

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// the same; the removed-file case relies on this.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes bytes over the file in place, as an editor that truncates and writes does.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folder first, so a file can be written into a folder that does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal assertion in a void helper returns from the helper only; the calling test goes on,
    // with the failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write fails here rather than leaving a partial file unnoticed.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The entry of key in the file, as it is written there.
QJsonValue entry(const QString &path, const QString &key)
{
    // A missing key or an unparsable file gives an undefined QJsonValue, which compares unequal to
    // any written value.
    return QJsonDocument::fromJson(contentsOf(path)).object()[u"values"].toObject()[key];
}

// A small tmpfs of this test process's own, mounted in a mount namespace that only this
// process's main thread enters, so nothing outside the test sees it; fill() takes every free
// block, as a full disk does.
class SmallFilesystem {
public:
    // Any of the three calls failing returns early with mounted_ false, and the test skips. Making
    // every mount private keeps the tmpfs from propagating back out of the new namespace.
    SmallFilesystem()
    {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, "size=256k") != 0)
            return;
        // Set only after all three calls succeeded, so the destructor never unmounts what was not
        // mounted.
        mounted_ = true;
    }
    // MNT_DETACH unmounts even while files on the tmpfs are still open. The body runs before dir_
    // is destroyed, so the temporary folder is removed from the underlying disk, not from the
    // tmpfs.
    ~SmallFilesystem()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;

    bool mounted() const { return mounted_; }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

    // With a 256 KiB tmpfs and 4096-byte blocks, this writes at most 64 blocks before a write
    // comes up short.
    void fill()
    {
        QFile filler(dir_.filePath(QStringLiteral("filler")));
        // Unbuffered, so each write reaches the filesystem at once and the loop sees the first one
        // that fails.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        // Stops at the first short or failed write; that block and everything after it found no
        // space.
        while (filler.write(block) == block.size()) {}
    }
    // Must come before the write that is expected to succeed again.
    void free() { QFile::remove(dir_.filePath(QStringLiteral("filler"))); }

private:
    // The tmpfs is mounted over this folder's path.
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace

// The first instance is destroyed before the second opens the file, so the second reads only what
// reached disk. The type is checked on its own, not left to QVariant equality.
TEST(UserDefaults, EveryValueKeepsItsTypeAcrossARestart)
{
    QTemporaryDir dir;
    // The "wendle" folder does not exist yet, so the store must create it.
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

// Only defaults.json may remain in the folder, so any temporary used while writing must have been
// renamed or removed.
TEST(UserDefaults, FileIsPrivateAndWrittenWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendle/defaults.json"));
    FileUserDefaults defaults(path);
    defaults.set(QStringLiteral("k"), QStringLiteral("v"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Masks the permission bits and drops the file-type bits of st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("wendle"))).entryList(QDir::Files),
              QStringList{QStringLiteral("defaults.json")})
        << "no temporary file left behind";
}

// A full disk used to leave an empty settings file behind the first write, with no word in the
// log: at the next start every setting and the history were gone.
TEST(UserDefaults, AWriteToAFullDiskLeavesTheFileWholeAndIsMadeLater)
{
    SmallFilesystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    const QString path = disk.filePath(QStringLiteral("wendle/defaults.json"));
    FileUserDefaults defaults(path);
    // The first two writes succeed and give the baseline that the failed writes must leave
    // untouched.
    defaults.set(QStringLiteral("onboardingCompleted"), true);
    defaults.set(QStringLiteral("recentTranscripts"), QByteArray(1000, 'h'));
    const QByteArray whole = contentsOf(path);
    ASSERT_FALSE(whole.isEmpty());

    disk.fill();
    // The capture starts after the successful writes, so only warnings from the failing ones are
    // counted.
    test::LogCapture log(lcSettings(), test::LogCapture::Levels::warnings);
    defaults.set(QStringLiteral("recentTranscripts"), QByteArray(1200, 'n'));
    defaults.set(QStringLiteral("pasteAtCursor"), false);
    EXPECT_EQ(contentsOf(path).size(), whole.size());
    EXPECT_TRUE(contentsOf(path) == whole);
    // Hidden is included, so a dot-named temporary would also show up.
    EXPECT_EQ(QDir(disk.filePath(QStringLiteral("wendle"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("defaults.json")})
        << "no temporary file left behind";
    // Two writes failed, but only one warning is expected.
    ASSERT_EQ(log.lines().size(), 1) << "said once, not at every change";
    EXPECT_TRUE(log.lines().constFirst().contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_EQ(defaults.object(QStringLiteral("pasteAtCursor")), QVariant(false)) << "kept in memory";

    // Once space is back, the next set writes every pending value, including those from the failed
    // writes, as the reopened file shows.
    disk.free();
    defaults.set(QStringLiteral("showTimerOnPill"), false);
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    FileUserDefaults reopened(path);
    EXPECT_EQ(reopened.object(QStringLiteral("onboardingCompleted")), QVariant(true));
    EXPECT_EQ(reopened.object(QStringLiteral("recentTranscripts")), QVariant(QByteArray(1200, 'n')));
    EXPECT_EQ(reopened.object(QStringLiteral("pasteAtCursor")), QVariant(false));
    EXPECT_EQ(reopened.object(QStringLiteral("showTimerOnPill")), QVariant(false));
}

// The file stops mid-value, so it cannot be parsed.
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
    // The copy keeps the original bytes exactly, and later writes leave it in place.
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
    // An empty permission set gives the file mode 0.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    {
        // The probe skips the test when the process can still open a mode-0 file, where an
        // unreadable file cannot be produced.
        test::WithoutFileAccessOverride unprivileged;
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "this process reads files whatever their mode";

        // Reading fails, so the store runs on defaults, and set and remove change memory only.
        FileUserDefaults defaults(path);
        EXPECT_TRUE(defaults.isUnreadable());
        EXPECT_TRUE(defaults.keys().isEmpty()) << "runs on defaults";
        // The launch fixes write, and so do the preferences: the values are kept in memory.
        defaults.set(QStringLiteral("transcriptionMode"), QStringLiteral("auto"));
        defaults.remove(QStringLiteral("recentTranscripts"));
        EXPECT_EQ(defaults.string(QStringLiteral("transcriptionMode")), QStringLiteral("auto"));
    }
    // Owner read and write are restored only to check the bytes. They are identical and no other
    // file appeared, so neither set nor remove wrote.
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

// What a person writes by hand is read as the type it plainly is; the program's own typed
// entries are read as before; what is neither is left in the file and reads as absent.
TEST(UserDefaults, HandWrittenValuesReadAsTheTypeTheyPlainlyAre)
{
    struct Case {
        const char *json;
        QVariant expected; // invalid: reads as absent
    };
    // Bare JSON values read by their JSON type: whole numbers, including 2^53+1, become qint64,
    // and other numbers become double. An object with exactly "type" and "value" keys and a
    // matching value is unwrapped, also inside arrays. A third key makes it a plain map. A type
    // mismatch, an unknown type, null, or an array holding null reads as absent.
    const QList<Case> cases{
        {R"("KEY_RIGHTCTRL")", QVariant(QStringLiteral("KEY_RIGHTCTRL"))},
        {R"(false)", QVariant(false)},
        {R"(3)", QVariant::fromValue(qint64(3))},
        {R"(1700000000)", QVariant::fromValue(qint64(1700000000))},
        {R"(9007199254740993)", QVariant::fromValue(qint64(9007199254740993))},
        {R"(1.5)", QVariant(1.5)},
        {R"(-2e-3)", QVariant(-0.002)},
        {R"(["en", 2, true])", QVariant(QVariantList{QStringLiteral("en"), qint64(2), true})},
        {R"({"a": "b", "n": 0.5})",
         QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("n"), 0.5}})},
        {R"({"type": "string", "value": "typed"})", QVariant(QStringLiteral("typed"))},
        {R"({"type": "data", "value": "AP8="})", QVariant(QByteArray("\x00\xff", 2))},
        {R"({"type": "string", "value": "x", "note": 1})",
         QVariant(QVariantMap{{QStringLiteral("type"), QStringLiteral("string")},
                              {QStringLiteral("value"), QStringLiteral("x")},
                              {QStringLiteral("note"), qint64(1)}})},
        {R"([{"type": "bool", "value": true}])", QVariant(QVariantList{true})},
        {R"({"type": "string", "value": 5})", QVariant()},
        {R"({"type": "colour", "value": "red"})", QVariant()},
        {R"(null)", QVariant()},
        {R"(["x", null])", QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh folder per case, so no case sees another's file or set-aside copy.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        // The "other" key lets the test write without touching k.
        const QByteArray file = "{\"values\": {\"k\": " + QByteArray(c.json) + ", \"other\": \"kept\"}}";
        writeFile(path, file);

        FileUserDefaults defaults(path);
        const QVariant read = defaults.object(QStringLiteral("k"));
        EXPECT_EQ(read.typeId(), c.expected.typeId());
        EXPECT_EQ(read, c.expected);
        // Even an entry that reads as absent is not set aside, since the file keeps it.
        EXPECT_TRUE(defaults.setAsideCopies().isEmpty()) << "nothing is lost, so nothing is set aside";

        // A write of another key leaves the entry as it was written, readable or not.
        defaults.set(QStringLiteral("other"), QStringLiteral("changed"));
        // fromJson takes only an object or array at the top level, so the bare value is wrapped in
        // brackets and taken back out with [0].
        EXPECT_EQ(entry(path, QStringLiteral("k")),
                  QJsonDocument::fromJson("[" + QByteArray(c.json) + "]")[0]);
    }
}

// An edit made while the program runs is neither undone by the program's next write nor
// missed: the write changes only what the program changed, over the file as it is, and the
// file is read again when it changes, however an editor saves it.
TEST(UserDefaults, AnEditMadeWhileRunningSurvivesWritesAndIsRead)
{
    // In place keeps the same file and rewrites its bytes; replaced renames a new file over the
    // path, so the path refers to another file afterward.
    enum class Save {
        inPlace,
        replaced
    };
    for (const Save save : {Save::inPlace, Save::replaced}) {
        SCOPED_TRACE(save == Save::inPlace ? "written in place" : "replaced by a new file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wendle/defaults.json"));
        FileUserDefaults defaults(path);
        defaults.set(QStringLiteral("transcriptionMode"), QStringLiteral("auto"));
        defaults.set(QStringLiteral("recentTranscripts"), QByteArray("[1]"));
        // The spy starts after the program's own first writes, so it sees only the edit and the
        // write that follows it.
        QSignalSpy changes(&defaults, &UserDefaults::changed);

        QJsonObject root = QJsonDocument::fromJson(contentsOf(path)).object();
        QJsonObject values = root[u"values"].toObject();
        values[u"holdKey"] = u"KEY_RIGHTCTRL"_s;
        values[u"transcriptionMode"] = u"localOnly"_s;
        root[u"values"] = values;
        // The edit starts from the file as the program wrote it, changing one key and adding
        // another.
        const QByteArray edited = QJsonDocument(root).toJson();
        if (save == Save::inPlace) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(edited);
        } else {
            writeFile(path + u".new"_s, edited);
            ASSERT_EQ(std::rename(QFile::encodeName(path + u".new"_s).constData(),
                                  QFile::encodeName(path).constData()),
                      0);
        }

        // Before the program has seen the edit, the history is saved.
        defaults.set(QStringLiteral("recentTranscripts"), QByteArray("[2]"));
        EXPECT_EQ(entry(path, u"holdKey"_s), QJsonValue(u"KEY_RIGHTCTRL"_s)) << "kept as written";
        EXPECT_EQ(entry(path, u"transcriptionMode"_s), QJsonValue(u"localOnly"_s));

        // QTRY_COMPARE spins the event loop until the file change is noticed and read.
        QTRY_COMPARE(defaults.object(u"holdKey"_s), QVariant(u"KEY_RIGHTCTRL"_s));
        EXPECT_EQ(defaults.object(u"transcriptionMode"_s), QVariant(u"localOnly"_s));
        EXPECT_EQ(defaults.object(u"recentTranscripts"_s), QVariant(QByteArray("[2]")));
        // Sorted names must list each key once: recentTranscripts from the set, and the other two
        // from the reload.
        QStringList changed;
        for (const QList<QVariant> &signal : std::as_const(changes))
            changed.append(signal.at(0).toString());
        changed.sort();
        EXPECT_EQ(changed, (QStringList{u"holdKey"_s, u"recentTranscripts"_s, u"transcriptionMode"_s}));
    }
}

// A file that stops parsing, or goes, while the program runs is most likely an edit being saved:
// the settings read last stay, and the next write, which has nothing to merge into, writes them
// whole, keeping a broken file aside first.
TEST(UserDefaults, AFileBrokenOrRemovedWhileRunningIsLeftAloneUntilTheNextWrite)
{
    // A JSON object cut off after its first entry, as a half-saved edit might leave it.
    const QByteArray broken = R"({"values": {"onboardingCompleted": true,)";
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "broken");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        FileUserDefaults defaults(path);
        defaults.set(QStringLiteral("onboardingCompleted"), true);
        defaults.set(QStringLiteral("transcriptionMode"), QStringLiteral("localOnly"));
        QSignalSpy changes(&defaults, &UserDefaults::changed);

        if (remove)
            ASSERT_TRUE(QFile::remove(path));
        else
            writeFile(path, broken);
        // Called directly, so the outcome does not depend on when a file watch fires.
        defaults.reload();
        EXPECT_EQ(changes.count(), 0) << "the settings read last stay";
        // The reload wrote nothing: a removed file stays absent and a broken one stays as it was.
        EXPECT_EQ(contentsOf(path), remove ? QByteArray() : broken);

        // This write has nothing to merge into, so it writes every value from memory. The broken
        // file is set aside first, and a removed one leaves nothing to set aside.
        defaults.set(QStringLiteral("recentTranscripts"), QByteArray("[1]"));
        EXPECT_EQ(defaults.setAsideCopies().size(), remove ? 0 : 1);
        if (!remove) {
            EXPECT_TRUE(contentsOf(defaults.setAsideCopies().constFirst()) == broken);
        }
        FileUserDefaults reopened(path);
        EXPECT_EQ(reopened.object(QStringLiteral("onboardingCompleted")), QVariant(true));
        EXPECT_EQ(reopened.object(QStringLiteral("transcriptionMode")), QVariant(u"localOnly"_s));
        EXPECT_EQ(reopened.object(QStringLiteral("recentTranscripts")), QVariant(QByteArray("[1]")));
    }
}

// The copies hold the history: they are the user's alone, whatever mode the file had, and only
// the newest few are kept; removing them takes them all.
TEST(UserDefaults, SetAsideCopiesArePrivateAndOnlyTheNewestAreKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // A missing file gives mode 0, which never equals 0600, so a missing copy fails the check.
    const auto modeOf = [](const QString &file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    // Each call writes unparsable bytes with mode 0644 and opens a store on them, which sets them
    // aside. It returns the copy's path.
    const auto startOnUnparsableFile = [&](const QByteArray &bytes) {
        writeFile(path, bytes);
        ::chmod(QFile::encodeName(path).constData(), 0644);
        return FileUserDefaults(path).setAsidePath();
    };
    // One made by an earlier version, readable by everyone.
    const QString older = path + u".unreadable-20200101-000000-000"_s;
    writeFile(older, "older");
    ::chmod(QFile::encodeName(older).constData(), 0644);

    QStringList made{older, startOnUnparsableFile("not json 1")};
    // Both copies are listed oldest first, and the older one has been made 0600 as well.
    EXPECT_EQ(FileUserDefaults(path).setAsideCopies(), made);
    for (const QString &copy : std::as_const(made))
        EXPECT_EQ(modeOf(copy), 0600u) << qPrintable(copy);

    // With N as keptSetAsideCopies, made ends with N+2 paths. Only the N newest are expected, so
    // the older file and the first new copy are removed.
    for (int i = 2; i <= FileUserDefaults::keptSetAsideCopies + 1; ++i)
        made.append(startOnUnparsableFile("not json " + QByteArray::number(i)));
    // Names must differ even for copies made in quick succession.
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), made.size())
        << "each copy has a name of its own";
    FileUserDefaults defaults(path);
    const QStringList copies = defaults.setAsideCopies();
    EXPECT_EQ(copies, made.mid(made.size() - FileUserDefaults::keptSetAsideCopies));
    // The newest copy holds the last bytes written, "not json N+1".
    EXPECT_TRUE(contentsOf(copies.constLast())
                == "not json " + QByteArray::number(FileUserDefaults::keptSetAsideCopies + 1));
    for (const QString &copy : copies)
        EXPECT_EQ(modeOf(copy), 0600u) << qPrintable(copy);

    // This write recreates defaults.json from memory, so after the copies are removed it is the
    // only file left.
    defaults.set(u"k"_s, true);
    defaults.removeSetAsideCopies();
    EXPECT_TRUE(defaults.setAsideCopies().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"defaults.json"_s});
}

// The second set of true is not a change. qint64(1) replaces bool true, and only the first remove
// finds the key, so three signals come in all.
TEST(UserDefaults, ChangeSignalPerKeyOnlyOnRealChange)
{
    // A plain UserDefaults, with no file behind it.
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
    // The writer and reader share one file. The reader opens it before the writer's second change.
    FileUserDefaults writer(path);
    // Stored as a double, so reading it back equal must not signal.
    writer.set(QStringLiteral("same"), 1.0);
    writer.set(QStringLiteral("changes"), QStringLiteral("old"));

    FileUserDefaults reader(path);
    writer.set(QStringLiteral("changes"), QStringLiteral("new"));
    // The spy starts after the write, so only the reload's signal is counted.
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
    // string() gives text for strings, numbers and bools (true gives "1"), and nothing for absent
    // or data. boolValue is true for "YES", "  true", "007" and non-zero numbers. doubleValue
    // reads numeric text ("007" gives 7) and gives 0 for other text, absent values and data.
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
        // An invalid stored value means the key is removed, giving the absent case.
        if (c.stored.isValid())
            d.set(QStringLiteral("k"), c.stored);
        else
            d.remove(QStringLiteral("k"));
        EXPECT_EQ(d.string(QStringLiteral("k")), c.string);
        EXPECT_EQ(d.boolValue(QStringLiteral("k")), c.boolean);
        EXPECT_DOUBLE_EQ(d.doubleValue(QStringLiteral("k")), c.number);
    }
    // QSize is not a storable type, so set throws instead of storing it.
    EXPECT_THROW(d.set(QStringLiteral("k"), QVariant(QSize(1, 1))), std::invalid_argument);
}
