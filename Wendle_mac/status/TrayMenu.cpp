#include "TrayMenu.h"

#include "status/Theme.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyleOptionMenuItem>
#include <QTextDocument>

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
    setToolTipsVisible(true);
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
    statusText_ = line.text;
    status_->setText(menuText(statusText_, textPath_));
    // The line may be cut short; the tooltip keeps the whole message, as plain text.
    status_->setToolTip(toolTipText(statusText_));
    status_->setIcon(dotIcon(line.dotColor));
    retry_->setEnabled(engine.hasFailedRecording && engine.state == DictationState::idle);
    cancel_->setEnabled(engine.state == DictationState::recording);
}

void TrayMenu::setTextPath(TextPath path)
{
    if (path == textPath_)
        return;
    textPath_ = path;
    status_->setText(menuText(statusText_, textPath_));
}

QString TrayMenu::toolTipText(const QString &plain)
{
    return Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal) : plain;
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

QString TrayMenu::menuText(const QString &outside, TextPath path)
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
    if (path == TextPath::widget)
        return text.replace(u'&', u"&&"_s);
    // DBusMenu reads "_" as the mnemonic mark and "__" as an underscore. Qt's export turns the
    // first "&" of a label into "_" and passes every other character through, so the first "&"
    // is doubled: it arrives as "_&", which panels show as the "&" itself.
    text.replace(u'_', u"__"_s);
    if (const qsizetype first = text.indexOf(u'&'); first >= 0)
        text.insert(first, u'&');
    return text;
}

// The status line is an announcement, not a choice: it stays disabled (no highlight, no
// action), but is drawn in the text colour, as the label it is, with only the dot coloured.
void TrayMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (action == status_) {
        option->state |= QStyle::State_Enabled;
        option->palette.setCurrentColorGroup(QPalette::Active);
    }
}

void TrayMenu::changeEvent(QEvent *event)
{
    QMenu::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        Q_EMIT paletteChanged();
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
