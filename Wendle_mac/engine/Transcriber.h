#pragma once

#include "core/Task.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace wendle {

// One engine that turns a recorded audio file into text: the cloud client or the on-device
// transcriber. transcribe fails by throwing an Error, and with CancellationError once the token
// is cancelled.
class Transcriber {
public:
    virtual ~Transcriber() = default;
    virtual QCoro::Task<QString> transcribe(QUrl audioFile, CancellationToken token = {}) = 0;
};

} // namespace wendle
