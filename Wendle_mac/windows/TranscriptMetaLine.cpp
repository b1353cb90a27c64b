/*
 * Builds one horizontal row of small labels for a transcript: the relative time, a dot, the
 * engine, and, when a language code is present, another dot and that code. The time is formatted
 * once, against the shared clock's now at construction. In badge style the engine name sits in a
 * nested row after a 5-pixel dot in the engine's colour; otherwise the name stands alone in that
 * colour. A final stretch keeps everything at the left.
 */
#include "TranscriptMetaLine.h"

#include "WindowLook.h"
#include "core/Clock.h"
#include "linux/RelativeDateFormatter.h"
#include "status/Theme.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

TranscriptMetaLine::TranscriptMetaLine(const RecentTranscript &transcript, EngineStyle style, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QFont metaFont = WindowLook::font(11, QFont::Medium, true);
    // Every text gets the same medium 11-point font and an object name saying which part it is.
    auto addText = [&](const QString &text, const QColor &color, const QString &name, QBoxLayout *into) {
        QLabel *label = WindowLook::label(text, 11, QFont::Medium, color, this);
        label->setFont(metaFont);
        label->setObjectName(name);
        into->addWidget(label, 0, Qt::AlignVCenter);
        return label;
    };
    auto addDot = [&] {
        auto *dot = new Dot(3, Theme::stroke(), this);
        dot->setObjectName(u"metaDot"_s);
        row->addWidget(dot, 0, Qt::AlignVCenter);
    };

    addText(formatRelativeDate(transcript.createdAt, Clock::shared().now()), Theme::textTertiary(),
            u"transcriptTime"_s, row);
    addDot();
    const QColor engineColour = engineColor(transcript.engine);
    if (style == EngineStyle::badge) {
        auto *badge = new QHBoxLayout;
        badge->setSpacing(4);
        auto *circle = new Dot(5, engineColour, this);
        circle->setObjectName(u"engineBadgeDot"_s);
        badge->addWidget(circle, 0, Qt::AlignVCenter);
        addText(engineName(transcript.engine), engineColour, u"transcriptEngine"_s, badge);
        row->addLayout(badge);
    } else {
        addText(engineName(transcript.engine), engineColour, u"transcriptEngine"_s, row);
    }
    // An absent code and an empty one both leave out the dot and the language; "en" shows as "EN".
    if (transcript.languageCode && !transcript.languageCode->isEmpty()) {
        addDot();
        addText(transcript.languageCode->toUpper(), Theme::textTertiary(), u"transcriptLanguage"_s, row);
    }
    row->addStretch(1);
}

QString TranscriptMetaLine::engineName(RecentTranscriptEngine engine)
{
    // Any engine other than openAI is named Local and drawn in the secondary text colour.
    return engine == RecentTranscriptEngine::openAI ? u"OpenAI"_s : u"Local"_s;
}

QColor TranscriptMetaLine::engineColor(RecentTranscriptEngine engine)
{
    return engine == RecentTranscriptEngine::openAI ? Theme::accent() : Theme::textSecondary();
}

} // namespace wendle
