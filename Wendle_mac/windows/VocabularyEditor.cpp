/*
 * Builds the vocabulary editor: a frameless plain-text field inside a rounded card, with a footer
 * showing the term count and a "Saves automatically" caption, and a red warning line beneath. Each
 * user edit fires textChanged, which first redraws the count and then hands the whole text to the
 * onEdit callback. setText blocks that signal, so text pushed in from elsewhere redraws the count
 * without being echoed back to the callback. The count is recomputed from the full text through
 * splitTerms on every change.
 */
#include "VocabularyEditor.h"

#include "PreferencesForm.h"
#include "status/Colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// QChar::isSpace follows the Unicode White_Space property, no-break spaces included.
bool separates(QChar c)
{
    // Commas and white space are both breaks, so "a, b" and "a b" each give two terms, and any run
    // of them counts as a single break.
    return c == u',' || c.isSpace();
}

} // namespace

VocabularyEditor::VocabularyEditor(const QString &placeholder, std::function<void(const QString &)> onEdit,
                                   QWidget *parent)
    : QWidget(parent)
    , onEdit_(std::move(onEdit))
    , editor_(new QPlainTextEdit(this))
    , counter_(PreferencesForm::caption(QString(), this))
    , warning_(PreferencesForm::caption(
          u"Only the last ~180 words reach the transcriber. Trim older terms if you can."_s, this))
{
    setObjectName(u"vocabularyEditor"_s);
    editor_->setObjectName(u"vocabularyText"_s);
    editor_->setAccessibleName(u"Vocabulary hint"_s);
    editor_->setPlaceholderText(placeholder);
    editor_->setTabChangesFocus(true);
    editor_->setMinimumHeight(70);
    editor_->setMaximumHeight(140);
    editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The editor draws no frame or fill of its own: the box around it is a rounded outline in
    // the secondary colour, with the form showing through.
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->viewport()->setAutoFillBackground(false);
    QPalette clear = editor_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(clear);
    Colors::followPalette(editor_, QPalette::PlaceholderText, PreferencesForm::secondaryText());
    auto *box = new PreferencesForm::Card(0, 0.25, 6, this);
    box->setObjectName(u"vocabularyBox"_s);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    boxLayout->addWidget(editor_);
    counter_->setObjectName(u"vocabularyCount"_s);
    counter_->setWordWrap(false);
    warning_->setObjectName(u"vocabularyWarning"_s);
    Colors::setTextColor(warning_, PreferencesForm::statusText(PreferencesForm::systemRed()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(box);
    auto *footer = new QHBoxLayout;
    footer->addWidget(counter_);
    footer->addStretch(1);
    auto *saves = PreferencesForm::caption(u"Saves automatically"_s, this);
    saves->setWordWrap(false);
    footer->addWidget(saves);
    layout->addLayout(footer);
    layout->addWidget(warning_);

    // The count is redrawn before onEdit_ runs, and onEdit_ is called only when one was given, so
    // the editor also works with an empty callback.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        redrawCount();
        if (onEdit_)
            onEdit_(text());
    });
    // The editor starts empty, so this first draw shows "0 / 180 terms" in the secondary colour
    // and hides the warning.
    redrawCount();
}

QString VocabularyEditor::text() const
{
    return editor_->toPlainText();
}

void VocabularyEditor::setText(const QString &text)
{
    // Returning early on equal text skips setPlainText, which would otherwise move the cursor to
    // the start.
    if (text == this->text())
        return;
    // The blocker silences textChanged for this scope, so the connected lambda does not run; that
    // is why the count is redrawn by hand below.
    const QSignalBlocker quiet(editor_);
    editor_->setPlainText(text);
    redrawCount();
}

// Trace of " foo,,bar baz ": "foo" is flushed at the first comma, the second comma finds current
// empty and adds nothing, and the spaces flush "bar" and "baz", giving three terms. Empty text or
// separators alone give an empty list. The check after the loop catches a last term that no
// separator follows.
QStringList VocabularyEditor::splitTerms(const QString &text)
{
    QStringList terms;
    QString current;
    for (const QChar c : text) {
        if (separates(c)) {
            if (!current.isEmpty())
                terms.append(std::exchange(current, QString()));
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        terms.append(current);
    return terms;
}

void VocabularyEditor::redrawCount()
{
    const int count = termCount();
    // Only strictly more than termLimit is over: 180 terms keeps the secondary colour, while 181
    // turns the counter red and shows the warning.
    const bool over = count > termLimit;
    counter_->setText(u"%1 / %2 terms"_s.arg(count).arg(termLimit));
    Colors::setTextColor(counter_,
                         over ? PreferencesForm::statusText(PreferencesForm::systemRed())
                              : PreferencesForm::secondaryText());
    warning_->setVisible(over);
}

} // namespace wendle
