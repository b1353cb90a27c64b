#pragma once

#include "engine/RecentTranscript.h"

#include <QWidget>

namespace wendle {

// The line under a kept transcript: when it was made, relative to now and in the user's
// locale, the engine that made it and, when known, its language code in upper case. The time
// is worked out once, when the line is built; nothing refreshes it on a timer.
class TranscriptMetaLine : public QWidget {
    Q_OBJECT
public:
    // The home window names the engine in words; the recents page puts a coloured dot before
    // the name.
    enum class EngineStyle {
        name,
        badge
    };

    TranscriptMetaLine(const RecentTranscript &transcript, EngineStyle style, QWidget *parent = nullptr);

    static QString engineName(RecentTranscriptEngine engine);
    static QColor engineColor(RecentTranscriptEngine engine);
};

} // namespace wendle
