#pragma once

#include "OnboardingKeyValidationState.h"

#include "core/MicrophonePermission.h"
#include "engine/EngineEnums.h"
#include "engine/ModelManager.h"

#include <QString>

#include <optional>

namespace wendle {

class OnboardingModel;

// What the onboarding's views show, read from the model in one go: the views paint these
// values and keep nothing of the model's.
struct OnboardingSnapshot {
    OnboardingStep step = OnboardingStep::welcome;
    MicrophonePermission::Status micStatus = MicrophonePermission::Status::undetermined;
    QString micMissing;
    bool inputMonitoringGranted = false;
    bool accessibilityGranted = false;
    QString apiKeyInput;
    bool showsKeyEntry = false;
    bool hasStoredKey = false;
    std::optional<QString> storedKeyMask;
    OnboardingKeyValidationState storedKeyState = OnboardingKeyValidationState::idle();
    OnboardingKeyValidationState draftKeyState = OnboardingKeyValidationState::idle();
    ModelManager::State localModelState = ModelManager::State::notDownloaded();

    // The typed text, trimmed, is not empty.
    bool hasDraftKey() const { return !apiKeyInput.trimmed().isEmpty(); }

    // Reads every field the views use, so that following this read follows all of them.
    static OnboardingSnapshot of(const OnboardingModel &model);
};

} // namespace wendle
