/*
 * Runs the paste target program as a child process and speaks a line protocol with it: commands go
 * to its stdin, answers come from its stdout. readLines splits output into lines as it arrives
 * while the event loop spins. ask writes a command and waits for the first line starting with the
 * expected word, taking only that line out, so "changed" and "active" reports stay for waitForText
 * and lostFocus. start runs once, from a constructor, and waits for the "ready" line that carries
 * the window id.
 */
#include "PasteTarget.h"

#include "support/TestSupport.h"

namespace wendle::test {

namespace {

// The wait for an answer ends with the answer or with the program; the limit is only for a
// program that hangs. It is generous because on a loaded machine the program's start (joining
// the display, the session bus and the accessibility bus) took more than 5 s in 7 of 60 tests
// at load 33, against 0.4 s as a rule.
constexpr std::chrono::seconds answerLimit{30};

} // namespace

PasteTarget::PasteTarget(const QByteArray &platform)
{
    QList<std::pair<QString, QString>> environment;
    // With no platform, QT_QPA_PLATFORM stays as the system environment has it.
    if (!platform.isEmpty())
        environment.append({QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform)});
    start(QStringLiteral(WENDLE_PASTE_TARGET_APP), {}, environment);
}

PasteTarget::PasteTarget(const QString &program, const QStringList &arguments,
                         const QList<std::pair<QString, QString>> &environment)
{
    start(program, arguments, environment);
}

void PasteTarget::start(const QString &program, const QStringList &arguments,
                        const QList<std::pair<QString, QString>> &environment)
{
    // Connected before the start so that no output is missed.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    // The program's stderr goes straight to ours, keeping stdout for the protocol alone.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : environment)
        variables.insert(name, value);
    process_.setProcessEnvironment(variables);
    process_.start(program, arguments);
    // An empty command writes nothing and only waits. The line "ready 12345" gives a window of
    // 12345; a missing second word gives 0.
    const QList<QByteArray> ready = ask({}, "ready");
    ready_ = !ready.isEmpty();
    window_ = WId(ready.value(1).toULongLong());
}

PasteTarget::~PasteTarget()
{
    // With its stdin closed, the program reads end of file and quits; it is killed only if it has
    // not ended after 2 s.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(2000))
        process_.kill();
    process_.waitForFinished(1000);
}

void PasteTarget::readLines()
{
    buffer_ += process_.readAllStandardOutput();
    qsizetype end;
    // A partial last line stays in buffer_ until its newline comes: "text a\nchan" yields the line
    // "text a" and leaves "chan".
    while ((end = buffer_.indexOf('\n')) >= 0) {
        lines_.append(buffer_.left(end));
        buffer_.remove(0, end + 1);
    }
}

QList<QByteArray> PasteTarget::ask(const QByteArray &command, const QByteArray &answer)
{
    if (!command.isEmpty())
        process_.write(command + '\n');
    QList<QByteArray> words;
    spinUntil(
        [&] {
            for (qsizetype i = 0; i < lines_.size(); ++i) {
                QList<QByteArray> found = lines_[i].split(' ');
                if (found.value(0) == answer) {
                    words = std::move(found);
                    lines_.removeAt(i);
                    return true;
                }
            }
            // The wait also ends when the program has exited; words then stays empty, which every
            // caller takes as failure.
            return process_.state() == QProcess::NotRunning;
        },
        answerLimit);
    return words;
}

bool PasteTarget::focus(const QByteArray &widget)
{
    const bool focused = ask("focus " + widget, "focused").value(1) == widget;
    // Losses of focus reported before the window took the focus are dropped, so lostFocus counts
    // only those that came after it.
    lines_.removeAll("active 0");
    return focused;
}

bool PasteTarget::lostFocus() const
{
    // It does not spin the event loop, so only lines read during earlier waits count.
    return lines_.contains("active 0");
}

QString PasteTarget::focusedText()
{
    // The answer is "text NAME BASE64"; a missing third word gives an empty string.
    return QString::fromUtf8(QByteArray::fromBase64(ask("text", "text").value(2)));
}

bool PasteTarget::waitForText(const QByteArray &widget, const QString &text,
                              std::chrono::milliseconds timeout)
{
    const QByteArray expected = "changed " + widget + ' ' + text.toUtf8().toBase64();
    // Reports stay in lines_, so a change reported before this call also counts: text "ab" in
    // field matches "changed field YWI=".
    return spinUntil([&] { return lines_.contains(expected); }, timeout);
}

bool PasteTarget::copy(const ClipboardFormats &formats, const std::function<void()> &pressKey)
{
    QByteArray command = pressKey ? "copykey" : "copy";
    for (const auto &[type, data] : formats)
        command += ' ' + type.toLatin1().toPercentEncoding() + '=' + data.toBase64();
    if (!pressKey)
        return !ask(command, "copied").isEmpty();
    // The key is sent only after "armed", so the program holds the formats before the key press
    // reaches it.
    if (ask(command, "armed").isEmpty())
        return false;
    pressKey();
    return !ask({}, "copied").isEmpty();
}

bool PasteTarget::clearClipboard()
{
    return !ask("clear", "cleared").isEmpty();
}

ClipboardFormats PasteTarget::clipboard()
{
    ClipboardFormats formats;
    const QList<QByteArray> words = ask("dump", "clipboard");
    for (qsizetype i = 1; i < words.size(); ++i) {
        // Percent-encoding keeps any '=' out of the type, so the first '=' always ends it.
        const qsizetype equals = words[i].indexOf('=');
        formats.append({QString::fromLatin1(QByteArray::fromPercentEncoding(words[i].left(equals))),
                        QByteArray::fromBase64(words[i].mid(equals + 1))});
    }
    return formats;
}

QString PasteTarget::clipboardText()
{
    const QList<QByteArray> words = ask("cliptext", "cliptext");
    return QString::fromUtf8(QByteArray::fromBase64(words.value(1)));
}

bool PasteTarget::hang(std::chrono::milliseconds duration)
{
    // The program answers before it blocks, so this returns while the hang is still going on.
    return !ask("hang " + QByteArray::number(qint64(duration.count())), "hanging").isEmpty();
}

} // namespace wendle::test
