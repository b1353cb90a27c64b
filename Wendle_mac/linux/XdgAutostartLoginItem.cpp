/*
 * Manages the program's XDG autostart entry, one desktop file named by entryName in folder_.
 * status reads that file first: a visible entry counts as enabled, and otherwise the program path
 * decides between notFound and notRegistered. registerItem checks the path the same way, then
 * writes entryText through QSaveFile, whose Exec line comes from execArgument. unregisterItem
 * deletes the file. isHiddenEntry and entryIsHidden let a file marked Hidden count as absent.
 */
#include "XdgAutostartLoginItem.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// The entry's own name: a second copy of the program replaces the first's entry rather than
// adding another.
const QString entryName = u"wendle.desktop"_s;

// A file that exists but cannot be opened counts as hidden, so status passes over it and goes on
// to the program checks.
bool entryIsHidden(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    return XdgAutostartLoginItem::isHiddenEntry(file);
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString programPath, QString autostartFolder)
    : programPath_(std::move(programPath))
    , folder_(autostartFolder.isEmpty() ? defaultFolder() : std::move(autostartFolder))
{}

// Only the [Desktop Entry] group counts: each "[" line switches groups, so a Hidden key under an
// action group is ignored. The key must be exactly Hidden and the value exactly true once trimmed.
// "Hidden = true" returns true; "HiddenX=true" and "Hidden=True" do not.
bool XdgAutostartLoginItem::isHiddenEntry(QIODevice &entry)
{
    bool inMainGroup = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(u'['))
            inMainGroup = line == u"[Desktop Entry]";
        else if (inMainGroup && line.startsWith(u"Hidden")) {
            // Everything after the first "=" is the value, so an "=" inside the value stays in it.
            const QString value = line.section(u'=', 1).trimmed();
            if (line.section(u'=', 0, 0).trimmed() == u"Hidden" && value == u"true")
                return true;
        }
    }
    return false;
}

QString XdgAutostartLoginItem::defaultFolder()
{
    // Qt's generic config location, which is $XDG_CONFIG_HOME or ~/.config on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart"_s;
}

QString XdgAutostartLoginItem::entryPath() const
{
    return QDir(folder_).filePath(entryName);
}

// Any visible entry under the name reports enabled, even when programPath_ is empty or its Exec
// points elsewhere.
LoginItem::Status XdgAutostartLoginItem::status() const
{
    const QFileInfo entry(entryPath());
    if (entry.isFile() && !entryIsHidden(entry.filePath()))
        return Status::enabled;
    const QFileInfo program(programPath_);
    if (programPath_.isEmpty() || !program.isAbsolute() || !program.isFile())
        return Status::notFound;
    return Status::notRegistered;
}

QString XdgAutostartLoginItem::execArgument(const QString &argument)
{
    // Inside double quotes the Desktop Entry standard reserves ", `, $ and \, each escaped with a
    // backslash; "%" starts a field code and is doubled. The whole line is then a string value,
    // whose own escapes turn every backslash into two and line breaks into \n.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // For example, a$b becomes "a\$b" here; after the loop below it becomes "a\\$b" in the file. A
    // "%" in the path becomes "%%".
    quoted = u'"' + quoted + u'"';
    quoted.replace(u"%"_s, u"%%"_s);
    QString value;
    // The second pass applies the string-value escapes to the already quoted text, so each
    // backslash added above is doubled too.
    for (const QChar c : std::as_const(quoted)) {
        if (c == u'\\')
            value += u"\\\\"_s;
        else if (c == u'\n')
            value += u"\\n"_s;
        else if (c == u'\r')
            value += u"\\r"_s;
        else if (c == u'\t')
            value += u"\\t"_s;
        else
            value += c;
    }
    return value;
}

QString XdgAutostartLoginItem::entryText() const
{
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Wendle\n"
           "Comment=Hold-to-talk dictation\n"
           "Exec="_s
        + execArgument(programPath_)
        + u"\n"
          "Icon=wendle\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n"_s;
}

// Uses the same path checks as status, so a program status calls notFound is refused here with an
// error.
void XdgAutostartLoginItem::registerItem()
{
    const QFileInfo program(programPath_);
    if (programPath_.isEmpty() || !program.isAbsolute() || !program.isFile())
        throw GenericError(u"The program's own path is not known"_s);
    if (!QDir().mkpath(folder_))
        throw GenericError(u"Cannot create the autostart folder "_s + folder_);
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry as it was.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        throw GenericError(u"Cannot write the autostart entry: "_s + file.errorString());
    // The write's result goes unchecked; a write error still makes commit fail below.
    file.write(entryText().toUtf8());
    if (!file.commit())
        throw GenericError(u"Cannot write the autostart entry: "_s + file.errorString());
}

void XdgAutostartLoginItem::unregisterItem()
{
    const QFileInfo entry(entryPath());
    // exists() follows links, so a dangling link looks absent; isSymLink catches that case so it
    // is removed as well. With no entry at all this returns without error.
    if (!entry.exists() && !entry.isSymLink())
        return;
    if (!QFile::remove(entry.filePath()))
        throw GenericError(u"Cannot remove the autostart entry "_s + entry.filePath());
}

} // namespace wendle
