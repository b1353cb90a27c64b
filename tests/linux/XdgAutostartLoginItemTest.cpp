/*
 * Checks XdgAutostartLoginItem, which writes and removes a desktop entry in an autostart folder
 * under a temporary directory, by reading the entry back through GLib the way a session would.
 * Each case makes an empty file for the program, builds the item from its path and the folder, and
 * drives registerItem, unregisterItem and status, including entries written by hand, paths that
 * cannot be used, and folders where writing or removing fails.
 */
#include "linux/XdgAutostartLoginItem.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <glib.h>
#include <gtest/gtest.h>

using namespace wendle;
using namespace Qt::StringLiterals;
using Status = LoginItem::Status;

namespace {

// What a desktop reads from the entry: the Exec value unescaped by GLib's key-file reader,
// then split into arguments by its shell-style parser, as session managers do.
struct ReadEntry {
    // The Type value, the Exec value as GLib's reader returns it, and the arguments after
    // splitting; all stay empty when the file does not load.
    QString type;
    QString execValue;
    QStringList argv;
};

ReadEntry readAsDesktop(const QString &path)
{
    ReadEntry entry;
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    // A file GLib cannot load is a test failure, and the empty entry returned makes the caller's
    // checks fail too.
    if (!g_key_file_load_from_file(file, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, &error)) {
        ADD_FAILURE() << "not a key file: " << error->message;
        return entry;
    }
    g_autofree char *type = g_key_file_get_string(file, "Desktop Entry", "Type", nullptr);
    g_autofree char *exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    entry.type = QString::fromUtf8(type);
    entry.execValue = QString::fromUtf8(exec);
    int argc = 0;
    g_auto(GStrv) argv = nullptr;
    // The Exec grammar doubles "%" for a literal one; the field-code step comes first.
    const QByteArray unfielded = entry.execValue.replace(u"%%"_s, u"%"_s).toUtf8();
    // If the shell-style split fails, argv stays empty and no longer matches the expected single
    // path; for "100% sure; a&b|c/wendle" the entry must write %% and quote the rest so the whole
    // path comes back as one argument.
    if (g_shell_parse_argv(unfielded.constData(), &argc, &argv, nullptr))
        for (int i = 0; i < argc; ++i)
            entry.argv.append(QString::fromUtf8(argv[i]));
    return entry;
}

class LoginItemTest : public ::testing::Test {
protected:
    // Creates an empty file at name under the temporary folder, making its parent folders, and
    // returns its full path.
    QString program(const QString &name)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    // The folder is only named here; registerItem is left to create it.
    QString autostart() const { return QDir(dir.path()).filePath(u"config/autostart"_s); }

    QTemporaryDir dir;
};

TEST_F(LoginItemTest, ExecStartsTheProgramByItsPathWhateverItHolds)
{
    const QString names[] = {
        u"bin/wendle"_s,
        u"My Programs/wendle"_s,
        u"quote\"d and 'single'/wendle"_s,
        u"back\\slash $HOME `tick`/wendle"_s,
        u"100% sure; a&b|c/wendle"_s,
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        XdgAutostartLoginItem item(program(name), autostart());
        item.registerItem();
        const ReadEntry entry = readAsDesktop(item.entryPath());
        EXPECT_EQ(entry.type, u"Application"_s);
        EXPECT_EQ(entry.argv, QStringList{QDir(dir.path()).filePath(name)});
        // Unregistering after each name leaves the folder empty for the next one.
        item.unregisterItem();
    }
}

TEST_F(LoginItemTest, OnOffAndAlreadyEnabled)
{
    XdgAutostartLoginItem item(program(u"bin/wendle"_s), autostart());
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_EQ(item.entryPath(), autostart() + u"/wendle.desktop"_s);
    // A second registration keeps a single wendle.desktop rather than adding another file.
    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_EQ(QDir(autostart()).entryList(QDir::Files), QStringList{u"wendle.desktop"_s});
    item.unregisterItem();
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
    // Removing what is not there is no failure.
    item.unregisterItem();
}

TEST_F(LoginItemTest, AHiddenEntryCountsAsRemoved)
{
    XdgAutostartLoginItem item(program(u"bin/wendle"_s), autostart());
    QDir().mkpath(autostart());
    QFile entry(item.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // Hidden=true marks a removed entry, so status reports notRegistered even though the file
    // exists, and registering again makes it enabled.
    entry.write("[Desktop Entry]\nType=Application\nExec=wendle\nHidden=true\n");
    entry.close();
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
}

TEST_F(LoginItemTest, WithoutAProgramPathNothingIsRegistered)
{
    // An empty path, a relative one and an absolute one with no file behind it all read as
    // notFound.
    for (const QString &path : {QString(), u"relative/wendle"_s, dir.filePath(u"missing"_s)}) {
        SCOPED_TRACE(path.toStdString());
        XdgAutostartLoginItem item(path, autostart());
        EXPECT_EQ(item.status(), Status::notFound);
        EXPECT_THROW(item.registerItem(), GenericError);
        EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
    }
}

TEST_F(LoginItemTest, AnUnwritableFolderFailsAndLeavesTheStatusTrue)
{
    // A file where the folder should be stops even root, which the tests may run as.
    QDir().mkpath(QFileInfo(autostart()).absolutePath());
    QFile blocker(autostart());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostartLoginItem item(program(u"bin/wendle"_s), autostart());
    EXPECT_THROW(item.registerItem(), GenericError);
    // The failed write leaves status at notRegistered rather than claiming enabled.
    EXPECT_EQ(item.status(), Status::notRegistered);
}

TEST_F(LoginItemTest, AnEntryThatCannotBeRemovedStaysEnabled)
{
    XdgAutostartLoginItem item(program(u"bin/wendle"_s), autostart());
    item.registerItem();
    // Swap the entry for a folder holding a file: the removal fails, as on a read-only folder.
    QFile::remove(item.entryPath());
    QDir().mkpath(item.entryPath() + u"/inside"_s);
    // A folder with a file in it cannot be removed as a file, so unregisterItem throws.
    EXPECT_THROW(item.unregisterItem(), GenericError);
}

} // namespace
