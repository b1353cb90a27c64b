#pragma once

#include <QLoggingCategory>

namespace wendle {

// Categories of the program's log, under the subsystem "com.quorvel.wendle-mac.local".
// Keys and transcripts are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcTranscribe)
Q_DECLARE_LOGGING_CATEGORY(lcModels)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
// Milestones of a dictation from the key's release to the paste, at debug level and off unless
// enabled (the end-to-end benchmark times them).
Q_DECLARE_LOGGING_CATEGORY(lcTiming)

} // namespace wendle
