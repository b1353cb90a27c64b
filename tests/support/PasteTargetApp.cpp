// A window for text delivery tests to paste into, run as a separate program: a text field, a
// button, a combo box, a password field, a read-only field and a terminal. Commands arrive on
// stdin, one per line; answers and every change of a field's text go to stdout, byte strings
// in base64. Once running it says: ready WINDOW-ID
//   focus NAME            -> focused NAME   (field, button, combo, password, readonly, terminal)
//   text                  -> text NAME BASE64       (the focused widget's contents)
//   copy TYPE=BASE64 ...  -> copied                 (puts those formats on the clipboard; the
//                                                  type percent-encoded, as it may hold "=")
//   copykey TYPE=BASE64 ... -> armed, then copied   (the same at the next key press, as a
//                                                  user's Ctrl+C; the keys up to the release
//                                                  of every key are swallowed)
//   dump                  -> clipboard TYPE=BASE64 ... (what another program reads)
//   cliptext              -> cliptext BASE64        (the text it would paste)
//   clear                 -> cleared                (the clipboard has no owner)
//   hang MS               -> hanging                (then the main thread blocks for MS)
// Every change of a field's text is reported as: changed NAME BASE64
// Every change of whether its window holds the keyboard focus is reported as: active 1|0
// It runs on whichever Qt platform QT_QPA_PLATFORM names: on a Wayland session natively
// (wayland) or through XWayland (xcb).

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const QByteArray &line)
{
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// Stands in for a terminal as the accessibility bus shows one (the "terminal" role), with a
// terminal's keys: Ctrl+Shift+V pastes the clipboard, Ctrl+V is the control character ^V
// (which a shell takes as "insert the next key literally").
class Terminal final : public QWidget {
public:
    Terminal() { setFocusPolicy(Qt::StrongFocus); }

    QString text;
    std::function<void()> changed;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const Qt::KeyboardModifiers mods =
            event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (event->key() == Qt::Key_V && mods == (Qt::ControlModifier | Qt::ShiftModifier))
            text += QGuiApplication::clipboard()->text();
        else if (event->key() == Qt::Key_V && mods == Qt::ControlModifier)
            text += QChar(0x16);
        else if (!event->text().isEmpty())
            text += event->text();
        else
            return;
        changed();
    }
};

// Copies the formats it holds at the next key press, which then goes nowhere, and swallows
// the keys that follow until none is held.
class CopyOnKey final : public QObject {
public:
    std::unique_ptr<QMimeData> armed;

protected:
    // Keys reach the window first and the focused widget after it: counted once, at the window.
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        if (!qobject_cast<QWindow *>(receiver))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            return held_ > 0;
        if (event->type() == QEvent::KeyPress) {
            if (armed) {
                QGuiApplication::clipboard()->setMimeData(armed.release());
                say("copied");
                ++held_;
                return true;
            }
            if (held_ == 0)
                return false;
            ++held_;
            return true;
        }
        if (held_ == 0)
            return false;
        --held_;
        return true;
    }

private:
    int held_ = 0;
};

QString contents(QWidget *widget)
{
    if (auto *terminal = dynamic_cast<Terminal *>(widget))
        return terminal->text;
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    if (auto *button = qobject_cast<QPushButton *>(widget))
        return button->text();
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
        if (auto *terminal = dynamic_cast<Terminal *>(object))
            return new QAccessibleWidget(terminal, QAccessible::Terminal);
        return nullptr;
    });
    QWidget window;
    window.setWindowTitle(u"Paste target"_s);
    auto *layout = new QVBoxLayout(&window);
    std::map<QByteArray, QWidget *> widgets;
    auto *field = new QLineEdit;
    auto *button = new QPushButton(u"Press"_s);
    auto *combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({u"one"_s, u"two"_s});
    combo->setCurrentText(QString());
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    auto *readOnly = new QLineEdit(u"fixed text"_s);
    readOnly->setReadOnly(true);
    auto *terminal = new Terminal;
    terminal->changed = [terminal] { say("changed terminal " + terminal->text.toUtf8().toBase64()); };
    widgets = {{"field", field},       {"button", button},     {"combo", combo},
               {"password", password}, {"readonly", readOnly}, {"terminal", terminal}};
    for (const auto &[name, widget] : widgets) {
        widget->setObjectName(QString::fromLatin1(name));
        layout->addWidget(widget);
    }
    for (const auto &[name, edit] : std::map<QByteArray, QLineEdit *>{
             {"field", field}, {"combo", combo->lineEdit()}, {"password", password}})
        QObject::connect(edit, &QLineEdit::textChanged, [name](const QString &text) {
            say("changed " + name + ' ' + text.toUtf8().toBase64());
        });
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged,
                     [](QWindow *focused) { say(focused ? "active 1" : "active 0"); });
    window.show();
    window.activateWindow();

    // A Wayland compositor takes a program's selection only with the serial of a recent input
    // event of that program: a copy made on a command, with none or an old one, is refused,
    // while the program goes on pasting its own data as if the copy had worked.
    CopyOnKey copyOnKey;
    app.installEventFilter(&copyOnKey);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            const QByteArray &command = words.value(0);
            if (command == "focus" && widgets.count(words.value(1))) {
                QWidget *target = widgets[words.value(1)];
                window.activateWindow();
                target->setFocus(Qt::OtherFocusReason);
                // Report once the window really has the keyboard.
                auto *poll = new QTimer(&app);
                QObject::connect(poll, &QTimer::timeout, [poll, target, name = words.value(1)] {
                    // The focus widget of an inactive window answers too early: the window
                    // manager activates the window some time after the request.
                    if (QApplication::focusWidget() != target || !target->isActiveWindow())
                        return;
                    poll->deleteLater();
                    say("focused " + name);
                });
                poll->start(10);
            } else if (command == "text") {
                QWidget *focus = QApplication::focusWidget();
                // The editable combo box's own line edit has the focus, not the box.
                while (focus && focus->objectName().isEmpty())
                    focus = focus->parentWidget();
                say("text " + (focus ? focus->objectName().toLatin1() : QByteArray("none")) + ' '
                    + contents(focus).toUtf8().toBase64());
            } else if (command == "copy" || command == "copykey") {
                auto *data = new QMimeData;
                for (qsizetype i = 1; i < words.size(); ++i) {
                    const qsizetype equals = words[i].indexOf('=');
                    data->setData(QString::fromLatin1(QByteArray::fromPercentEncoding(words[i].left(equals))),
                                  QByteArray::fromBase64(words[i].mid(equals + 1)));
                }
                if (command == "copykey") {
                    copyOnKey.armed.reset(data);
                    say("armed");
                } else {
                    QGuiApplication::clipboard()->setMimeData(data);
                    say("copied");
                }
            } else if (command == "dump") {
                QByteArray line = "clipboard";
                // The X selection protocol's names (TARGETS, UTF8_STRING...) are upper case; MIME
                // types and markers such as x-kde-passwordManagerHint are not.
                if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
                    for (const QString &type : data->formats())
                        if (type != type.toUpper())
                            line +=
                                ' ' + type.toLatin1().toPercentEncoding() + '=' + data->data(type).toBase64();
                say(line);
            } else if (command == "cliptext") {
                say("cliptext " + QGuiApplication::clipboard()->text().toUtf8().toBase64());
            } else if (command == "clear") {
                QGuiApplication::clipboard()->clear();
                say("cleared");
            } else if (command == "hang") {
                say("hanging");
                QThread::msleep(words.value(1).toULong());
            }
        }
    });
    say("ready " + QByteArray::number(window.winId()));
    return app.exec();
}
