#pragma once

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace wendle::test {

// An X server of the test's own (Xvfb) with no window manager and no tray: whatever comes onto
// it is the test's doing, and a tray started on it is the only one there. Ended when it goes,
// with the programs started through start().
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        // Xvfb picks a free display itself and writes its number to the descriptor.
        const QString numberFile = folder_.filePath(QStringLiteral("display"));
        xvfb_.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>\"$0\""),
                     numberFile});
        QByteArray number;
        if (spinUntil(
                [&] {
                    QFile file(numberFile);
                    number = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                    return number.endsWith('\n');
                },
                std::chrono::seconds(10)))
            name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~PrivateDisplay()
    {
        for (QProcess *program : programs_)
            stop(*program);
        qDeleteAll(programs_);
        stop(xvfb_);
    }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    bool isUp() const { return !name_.isEmpty(); }
    // ":N", for DISPLAY.
    const QString &name() const { return name_; }

    // Starts a program on this display (environment: the rest of its environment); it is
    // ended with the display, or before by stop().
    QProcess &start(const QString &program, const QStringList &arguments,
                    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
    {
        auto *process = new QProcess;
        environment.insert(QStringLiteral("DISPLAY"), name_);
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        process->waitForStarted();
        programs_ << process;
        return *process;
    }
    // An XEmbed tray on the display, as a panel's.
    QProcess &startTray()
    {
        return start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                      QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                      QStringLiteral("28"), QStringLiteral("--expand"), QStringLiteral("false")});
    }

    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished();
    }

private:
    QTemporaryDir folder_;
    QProcess xvfb_;
    QString name_;
    QList<QProcess *> programs_;
};

} // namespace wendle::test
