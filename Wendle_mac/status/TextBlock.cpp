#include "TextBlock.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QScopedPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

namespace wendle {

TextBlock::TextBlock(const QString &text, QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // Whatever is behind the paragraph shows through it, as behind a label.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    // As tall as its lines at the width it is given, never stretched taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSelectable(false);
    setText(text);
}

void TextBlock::setText(const QString &text)
{
    if (text == toPlainText())
        return;
    setPlainText(text);
    applyLineSpacing();
    updateGeometry();
}

void TextBlock::setLineSpacing(double extra)
{
    lineSpacing_ = extra;
    applyLineSpacing();
    updateGeometry();
}

void TextBlock::applyLineSpacing()
{
    // Each line, the last of each paragraph too, gets the space below it; the space under the
    // very last line is left out of the height.
    QTextBlockFormat format;
    format.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
}

void TextBlock::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TextBlock::setTextColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

QColor TextBlock::textColor() const
{
    return palette().color(QPalette::Text);
}

int TextBlock::heightForWidth(int width) const
{
    // Measured on a copy, so asking does not disturb the layout on screen.
    QScopedPointer<QTextDocument> measure(document()->clone());
    measure->setDefaultFont(font());
    measure->setTextWidth(std::max(1, width - 2 * frameWidth()));
    return int(std::ceil(measure->size().height() - lineSpacing_)) + 2 * frameWidth();
}

QSize TextBlock::sizeHint() const
{
    // As wide as the text's longest line, and no wider than a label would ask to be.
    QScopedPointer<QTextDocument> measure(document()->clone());
    measure->setDefaultFont(font());
    const int natural = int(std::ceil(measure->idealWidth()));
    const int width = std::min(natural, 360);
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const
{
    return {0, heightForWidth(std::max(1, width()))};
}

void TextBlock::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (event->size().width() != laidOutWidth_) {
        laidOutWidth_ = event->size().width();
        updateGeometry();
    }
}

void TextBlock::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void TextBlock::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

} // namespace wendle
