#pragma once

#include <QLoggingCategory>

namespace wendle {

// Categories of the program's log, under the subsystem "com.quorvel.wendle-mac.local".
// Keys and transcripts are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcTranscribe)
Q_DECLARE_LOGGING_CATEGORY(lcModels)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace wendle
