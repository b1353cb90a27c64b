#include "TranscriptionPane.h"

#include "PreferencesForm.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

TranscriptionPane::TranscriptionPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"transcriptionPane"_s);
    QVBoxLayout *form = nullptr;
    auto *scroll = PreferencesForm::scrollingForm(this, form);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    QVBoxLayout *rows = nullptr;
    for (const QString &title : {u"OpenAI"_s, u"Language"_s, u"Vocabulary hint"_s, u"Advanced"_s})
        PreferencesForm::section(form, title, rows);
    form->addStretch(1);
}

} // namespace wendle
