#include "TrayMenu.h"

#include "status/Theme.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace wendle {

using namespace Qt::StringLiterals;

namespace {

// The status line's dot: a circle of 8 points in a 10-point square, the same in every mode, so
// that the line keeps its colour though the item is disabled.
QIcon dotIcon(const QColor &colour)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(10, 10) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(1, 1, 8, 8));
        painter.end();
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            icon.addPixmap(pixmap, mode);
    }
    return icon;
}

QAction *addItem(QMenu &menu, const QString &name, const QString &title, const QKeySequence &shortcut = {})
{
    QAction *action = menu.addAction(title);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // The shortcut acts only through the open menu (keyPressEvent), never from the rest of
    // the program.
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

} // namespace

TrayMenu::TrayMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(u"trayMenu"_s);
    showHome_ = addItem(*this, u"showHome"_s, u"Show Wendle"_s);
    addSeparator();
    status_ = addItem(*this, u"status"_s, QString());
    status_->setEnabled(false);
    addSeparator();
    retry_ = addItem(*this, u"retryLast"_s, u"Retry last"_s, QKeySequence(Qt::CTRL | Qt::Key_R));
    cancel_ = addItem(*this, u"cancelCurrent"_s, u"Cancel current"_s, QKeySequence(Qt::Key_Escape));
    addSeparator();
    preferences_ =
        addItem(*this, u"preferences"_s, u"Preferences…"_s, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    about_ = addItem(*this, u"about"_s, u"About Wendle"_s);
    addSeparator();
    quit_ = addItem(*this, u"quit"_s, u"Quit Wendle"_s, QKeySequence(Qt::CTRL | Qt::Key_Q));
    apply(EngineState::idle());
}

void TrayMenu::apply(const EngineState &engine)
{
    const StatusLine line = statusLine(engine);
    status_->setText(menuText(line.text));
    status_->setIcon(dotIcon(line.dotColor));
    retry_->setEnabled(engine.hasFailedRecording && engine.state == DictationState::idle);
    cancel_->setEnabled(engine.state == DictationState::recording);
}

TrayMenu::StatusLine TrayMenu::statusLine(const EngineState &engine)
{
    switch (engine.state) {
    case DictationState::idle:
        if (engine.error)
            return {u"Error · "_s + engine.error->errorDescription(), Theme::red()};
        return {u"Ready"_s, QApplication::palette().color(QPalette::Active, QPalette::PlaceholderText)};
    case DictationState::recording: {
        if (!engine.recordingStartedAt || !engine.now)
            return {u"Recording…"_s, Theme::accent()};
        // A clock set back during the recording shows 0:00, never a negative time.
        const qint64 seconds = std::max<qint64>(engine.recordingStartedAt->msecsTo(*engine.now) / 1000, 0);
        return {u"Recording… %1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')),
                Theme::accent()};
    }
    case DictationState::transcribing:
        break;
    }
    return {u"Transcribing…"_s, Theme::violet()};
}

QString TrayMenu::menuText(const QString &outside)
{
    QString text = outside;
    text.replace(u"\r\n"_s, u" "_s);
    for (QChar lineBreak :
         {QChar(u'\n'), QChar(u'\r'), QChar(u'\v'), QChar(u'\f'), QChar(0x85), QChar(0x2028), QChar(0x2029)})
        text.replace(lineBreak, u' ');
    if (text.size() > menuTextLimit) {
        qsizetype cut = menuTextLimit - 1;
        if (text.at(cut).isLowSurrogate())
            --cut;
        text = text.left(cut) + u'…';
    }
    text.replace(u'&', u"&&"_s);
    return text;
}

// Qt matches the shortcuts of a menu's items only through the menu bar or menu it hangs from,
// and a tray menu hangs from none: the open menu matches them itself. Escape closes the menu as
// usual unless "Cancel current" is enabled and claims it.
void TrayMenu::keyPressEvent(QKeyEvent *event)
{
    const QKeySequence pressed(event->keyCombination());
    for (QAction *action : actions()) {
        if (!action->isEnabled() || action->shortcut().isEmpty()
            || action->shortcut().matches(pressed) != QKeySequence::ExactMatch)
            continue;
        event->accept();
        close();
        action->trigger();
        return;
    }
    QMenu::keyPressEvent(event);
}

} // namespace wendle
