#pragma once

#include "core/Error.h"

namespace wendle {

// The failures the engine raises itself.
class WendleError final : public ErrorBase<WendleError> {
public:
    enum class Case {
        notRecording,
        noAPIKey,
        nothingToRetry,
        // The recording is larger than the speech service accepts; nothing was sent.
        recordingTooLarge
    };

    explicit WendleError(Case c)
        : case_(c)
    {}
    Case errorCase() const { return case_; }
    QString errorDescription() const override;

    friend bool operator==(const WendleError &a, const WendleError &b) { return a.case_ == b.case_; }

private:
    Case case_;
};

} // namespace wendle
