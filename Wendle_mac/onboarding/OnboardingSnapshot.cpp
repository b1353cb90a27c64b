/*
 * Copies each model value a view paints into one snapshot, so a view can draw a whole step without
 * touching the model again.
 */
#include "OnboardingSnapshot.h"

#include "OnboardingModel.h"

namespace wendle {

OnboardingSnapshot OnboardingSnapshot::of(const OnboardingModel &model)
{
    OnboardingSnapshot snapshot;
    snapshot.step = model.step();
    snapshot.micStatus = model.micStatus();
    snapshot.micMissing = model.micMissing();
    snapshot.inputMonitoringGranted = model.inputMonitoringGranted();
    snapshot.accessibilityGranted = model.accessibilityGranted();
    snapshot.apiKeyInput = model.apiKeyInput();
    snapshot.showsKeyEntry = model.showsKeyEntry();
    snapshot.storedKeyMask = model.storedKeyMask();
    // Only whether a key is stored is copied; the key itself stays in the model, and views see
    // only its mask.
    snapshot.hasStoredKey = model.storedKey().has_value();
    snapshot.storedKeyState = model.storedKeyState();
    snapshot.draftKeyState = model.draftKeyState();
    snapshot.localModelState = model.localModelState();
    return snapshot;
}

} // namespace wendle
