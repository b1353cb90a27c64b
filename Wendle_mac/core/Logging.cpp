/*
 * Defines the log categories the header declares, each named under one subsystem prefix.
 */
#include "Logging.h"

namespace wendle {

Q_LOGGING_CATEGORY(lcTranscribe, "com.quorvel.wendle-mac.local.transcribe")
Q_LOGGING_CATEGORY(lcModels, "com.quorvel.wendle-mac.local.models")
Q_LOGGING_CATEGORY(lcSettings, "com.quorvel.wendle-mac.local.settings")
Q_LOGGING_CATEGORY(lcPlatform, "com.quorvel.wendle-mac.local.platform")
Q_LOGGING_CATEGORY(lcTiming, "com.quorvel.wendle-mac.local.timing", QtInfoMsg)

} // namespace wendle
