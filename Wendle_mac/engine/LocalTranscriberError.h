/*
 * Carries a local-model failure as one of two cases and turns it into the text shown to the user.
 * The loader's description is kept only for a load failure.
 */
#pragma once

#include "core/Error.h"

namespace wendle {

// Failures of the on-device path: the selected model is missing or cannot be loaded.
class LocalTranscriberError final : public ErrorBase<LocalTranscriberError> {
public:
    enum class Case {
        modelLoadFailed,
        modelNotReady
    };

    static LocalTranscriberError modelLoadFailed(QString description)
    {
        return LocalTranscriberError(Case::modelLoadFailed, std::move(description));
    }
    static LocalTranscriberError modelNotReady() { return LocalTranscriberError(Case::modelNotReady, {}); }

    Case errorCase() const { return case_; }
    // Empty unless the case is modelLoadFailed.
    const QString &loadFailureDescription() const { return description_; }

    QString errorDescription() const override
    {
        // Every case but modelLoadFailed gets the download hint; for modelNotReady the description
        // is empty.
        if (case_ == Case::modelLoadFailed)
            return QStringLiteral("Failed to load local model: ") + description_;
        return QStringLiteral(
            "Local model isn't downloaded. Open Preferences \u2192 Transcription to download it.");
    }

private:
    LocalTranscriberError(Case c, QString description)
        : case_(c)
        , description_(std::move(description))
    {}
    Case case_;
    QString description_;
};

} // namespace wendle
