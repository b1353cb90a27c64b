#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace wendle::test {

// What a program reads from the clipboard with a command-line tool, while our event loop runs
// (the program under test may own the selection it reads).
inline QString clipboardOf(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(10))) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("<%1 hung>").arg(tool);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// As a native Wayland program reads it (wl-clipboard) and as an X client reads it (xclip).
inline QString nativeClipboard()
{
    return clipboardOf(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
}
inline QString xClipboard()
{
    return clipboardOf(QStringLiteral("xclip"),
                       {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

} // namespace wendle::test
