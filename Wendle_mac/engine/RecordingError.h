#pragma once

#include "core/Error.h"

namespace wendle {

// The failures of the microphone recording.
class RecordingError final : public ErrorBase<RecordingError> {
public:
    enum class Case {
        couldNotStart,
        notRecording,
        permissionDenied,
        // The sound server ended the recording before its stop; the file holds the part
        // recorded until then.
        interrupted
    };

    // missing: for couldNotStart, what the recorder lacked (no sound server, no capture
    // source), added to the message; empty when that is not known. For interrupted, what cut
    // the recording off.
    explicit RecordingError(Case c, QString missing = {})
        : case_(c)
        , missing_(std::move(missing))
    {}
    Case errorCase() const { return case_; }
    const QString &missing() const { return missing_; }
    QString errorDescription() const override;

    friend bool operator==(const RecordingError &a, const RecordingError &b)
    {
        return a.case_ == b.case_ && a.missing_ == b.missing_;
    }

private:
    Case case_;
    QString missing_;
};

} // namespace wendle
