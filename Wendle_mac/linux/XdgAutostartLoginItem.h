#pragma once

#include "core/LoginItem.h"

#include <QString>

class QIODevice;

namespace wendle {

// The login item of the XDG autostart standard: a desktop entry in
// $XDG_CONFIG_HOME/autostart whose Exec line starts the program by its absolute path. An entry
// marked Hidden counts as removed, as desktops treat it. Approval is never asked on Linux.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // programPath: the executable to start, absolute; empty when it is not known.
    // autostartFolder: where the entry goes, $XDG_CONFIG_HOME/autostart when empty.
    explicit XdgAutostartLoginItem(QString programPath, QString autostartFolder = {});

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;

    QString entryPath() const;
    // The whole desktop entry written for the program.
    QString entryText() const;

    // One argument of an Exec line, quoted and escaped as the Desktop Entry standard
    // asks, at the level of the file (string escapes applied).
    static QString execArgument(const QString &argument);
    // Whether a desktop entry, opened for reading as text, is marked Hidden in its main group.
    static bool isHiddenEntry(QIODevice &entry);
    static QString defaultFolder();

private:
    QString programPath_;
    QString folder_;
};

} // namespace wendle
