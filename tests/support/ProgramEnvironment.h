#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace wendle::test {

// The environment for starting the program itself as another process: runtime, config and data
// folders of its own inside dir (no other copy's lock, none of the tests' settings), no keyboard
// to read (the hold key plays no part), its log on stderr, and the Qt platform it picks itself.
// Empty when the folders cannot be made.
inline QProcessEnvironment privateProgramEnvironment(const QTemporaryDir &dir)
{
    for (const QString &folder :
         {QStringLiteral("runtime"), QStringLiteral("config"), QStringLiteral("data")})
        if (!QDir(dir.path()).mkpath(folder))
            return {};
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("WENDLE_INPUT_DEVICES"), dir.filePath(QStringLiteral("no-keyboard")));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

} // namespace wendle::test
