#pragma once

#include "platform/Error.h"

namespace wendle {

// The failures of the microphone recording.
class RecordingError final : public ErrorBase<RecordingError> {
public:
    enum class Case { couldNotStart, notRecording, permissionDenied };

    explicit RecordingError(Case c) : case_(c) {}
    Case errorCase() const { return case_; }
    QString errorDescription() const override;

    friend bool operator==(const RecordingError &a, const RecordingError &b) { return a.case_ == b.case_; }

private:
    Case case_;
};

} // namespace wendle
