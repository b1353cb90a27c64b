#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGui/qwindowdefs.h>

#include <chrono>
#include <functional>
#include <utility>

namespace wendle::test {

using ClipboardFormats = QList<std::pair<QString, QByteArray>>;

// The paste target program of the tests, run as another process with its window on the test
// X server, or on a Wayland session's compositor natively (platform "wayland") or through
// XWayland ("xcb"). Every wait spins our event loop, so that we can serve the clipboard it asks
// for.
class PasteTarget {
public:
    explicit PasteTarget(const QByteArray &platform = {});
    // Another program that speaks the same protocol, with more variables in its environment.
    PasteTarget(const QString &program, const QStringList &arguments,
                const QList<std::pair<QString, QString>> &environment);
    ~PasteTarget();
    PasteTarget(const PasteTarget &) = delete;
    PasteTarget &operator=(const PasteTarget &) = delete;

    bool isReady() const { return ready_; }
    // The program's top-level window on the X server.
    WId window() const { return window_; }
    qint64 processId() const { return process_.processId(); }
    // Gives the named widget the keyboard focus (field, button, combo, password).
    bool focus(const QByteArray &widget);
    // The focused widget's contents.
    QString focusedText();
    // Whether the program's window lost the keyboard focus since the last focus().
    bool lostFocus() const;
    // Waits until the named field reports holding text.
    bool waitForText(const QByteArray &widget, const QString &text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Puts formats on the clipboard as this other program. With pressKey, it copies at the key
    // press that pressKey sends it, as a user's Ctrl+C: a Wayland compositor refuses a copy made
    // without a recent input event of the program's own.
    bool copy(const ClipboardFormats &formats, const std::function<void()> &pressKey = {});
    bool clearClipboard();
    // What this other program reads from the clipboard.
    ClipboardFormats clipboard();
    // The text this other program would paste from the clipboard, read as its toolkit reads it.
    QString clipboardText();
    // Blocks the program's main thread, as a hung application's.
    bool hang(std::chrono::milliseconds duration);

private:
    void start(const QString &program, const QStringList &arguments,
               const QList<std::pair<QString, QString>> &environment);
    QList<QByteArray> ask(const QByteArray &command, const QByteArray &answer);
    void readLines();

    QProcess process_;
    QByteArray buffer_;
    QList<QByteArray> lines_;
    bool ready_ = false;
    WId window_ = 0;
};

} // namespace wendle::test
