#pragma once

#include "OnboardingKeyValidationState.h"

#include "core/MicrophonePermission.h"
#include "core/Observation.h"
#include "core/Task.h"
#include "engine/EngineEnums.h"
#include "engine/KeychainService.h"
#include "engine/ModelManager.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace wendle {

// The state behind one onboarding window: the step (kept in the settings so an interrupted
// setup resumes), the three grants, the saved API key with its check, a typed replacement
// checked once typing pauses, and the on-device fallback model. One is made per window.
//
// Key checks run as tasks that hold the model weakly and apply their result only while it
// still matches what the step shows: each check carries a number, and any later check, save,
// clear or edit makes that number stale. Main thread only.
class OnboardingModel {
public:
    using KeyState = OnboardingKeyValidationState;

    // How long typing must pause before a typed key is checked.
    static constexpr std::chrono::milliseconds draftCheckDelay{350};
    // The published beginnings of OpenAI's secret keys and project keys.
    static QString secretKeyPrefix() { return QStringLiteral("sk-"); }
    static QString projectKeyPrefix() { return QStringLiteral("sk-proj-"); }

    // Reads the stored step, the grants, the fallback model's state and the saved key (whose
    // check starts at once); away from the welcome step it also starts preparing the fallback.
    OnboardingModel();
    // Running checks are cancelled; their results are dropped.
    ~OnboardingModel();
    OnboardingModel(const OnboardingModel &) = delete;
    OnboardingModel &operator=(const OnboardingModel &) = delete;

    OnboardingStep step() const { return step_.get(); }
    // Every assignment, equal or not, stores the step under "onboardingStep".
    void setStep(OnboardingStep step);
    MicrophonePermission::Status micStatus() const { return micStatus_.get(); }
    // What is missing for a recording while the microphone is not granted, where the platform
    // can say (SystemGrants::microphoneMissing); empty otherwise.
    const QString &micMissing() const { return micMissing_.get(); }
    bool inputMonitoringGranted() const { return inputMonitoringGranted_.get(); }
    bool accessibilityGranted() const { return accessibilityGranted_.get(); }
    const QString &apiKeyInput() const { return apiKeyInput_.get(); }
    void setApiKeyInput(QString text) { apiKeyInput_.set(std::move(text)); }
    bool showsKeyEntry() const { return showsKeyEntry_.get(); }
    void setShowsKeyEntry(bool shows) { showsKeyEntry_.set(shows); }
    const std::optional<QString> &storedKeyMask() const { return storedKeyMask_.get(); }
    const KeyState &storedKeyState() const { return storedKeyState_.get(); }
    const KeyState &draftKeyState() const { return draftKeyState_.get(); }
    void setDraftKeyState(KeyState state) { draftKeyState_.set(std::move(state)); }
    const ModelManager::State &localModelState() const { return localModelState_.get(); }
    void setLocalModelState(ModelManager::State state) { localModelState_.set(std::move(state)); }
    // The saved key as last read or saved; not observable.
    const std::optional<QString> &storedKey() const { return storedKey_; }

    // Re-reads the three grants; shows no prompt. Accessibility's answer comes later, awaited.
    void refreshPermissions();
    // Reads the saved key, awaited, and starts its check; runningKeyChecks counts the read.
    void refreshStoredKey();
    // After each change of apiKeyInput: checks the typed key once typing has paused.
    void apiKeyInputDidChange();
    // Checks the typed key again and saves it; true when it was saved. The caller keeps the
    // model alive until it returns. A cancelled token ends the check and saves nothing.
    QCoro::Task<bool> saveDraftKey(CancellationToken token = {});
    // Deletes the saved key, awaited (runningKeyChecks counts it), and opens an empty entry.
    // When the keyring cannot delete it, the key stays shown, marked with the keyring's failure.
    void clearStoredKey();
    // After a failed preparation: starts the fallback model's preparation again.
    void retryLocalSetup();
    // Setup is done: the next launch opens no onboarding, and the next one starts at welcome.
    void markCompleted();
    QCoro::Task<void> requestMicrophoneAccess();

    // The line describing the fallback model's preparation.
    QString localFallbackStatusText() const;
    static QString fallbackStatusText(const ModelManager::State &state);
    // The typed text, trimmed, is not empty.
    bool hasDraftKey() const;

    // The saved key as shown: the secret-key prefix, the first four characters after it (or of
    // the key, when it lacks the prefix) and seven bullets. Characters are what the user sees
    // as one, not code units.
    static QString mask(const QString &key);
    // The state of the base model in the shared manager; notDownloaded when it has none.
    static ModelManager::State baseModelState();

    // How many key checks have not ended yet, counting those of a model that is gone; tests
    // wait on it instead of on the clock.
    std::shared_ptr<const int> runningKeyChecks() const { return runningChecks_; }

private:
    void applyStoredValidationSuccess(quint64 check);
    void applyStoredValidationFailure(quint64 check, const QString &message);
    bool isCurrentDraftCheck(quint64 check, const QString &key) const;
    void applyDraftValidationSuccess(quint64 check, const QString &key);
    void applyDraftValidationFailure(quint64 check, const QString &key, const QString &message);

    Observable<OnboardingStep> step_{OnboardingStep::welcome};
    Observable<MicrophonePermission::Status> micStatus_{MicrophonePermission::Status::undetermined};
    Observable<QString> micMissing_;
    Observable<bool> inputMonitoringGranted_{false};
    Observable<bool> accessibilityGranted_{false};
    Observable<QString> apiKeyInput_;
    Observable<bool> showsKeyEntry_{false};
    Observable<std::optional<QString>> storedKeyMask_;
    Observable<KeyState> storedKeyState_{KeyState::idle()};
    Observable<KeyState> draftKeyState_{KeyState::idle()};
    Observable<ModelManager::State> localModelState_{ModelManager::State::notDownloaded()};
    const KeychainService keychain_;
    std::optional<QString> storedKey_;
    OwnedTask storedKeyValidationTask_;
    OwnedTask draftValidationTask_;
    OwnedTask accessibilityQuestion_;

    // The number of the check whose result may still be applied, one count per kind of key.
    quint64 storedCheck_ = 0;
    quint64 draftCheck_ = 0;
    // Tasks hold this weakly and change nothing once the model is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::shared_ptr<int> runningChecks_ = std::make_shared<int>(0);
};

} // namespace wendle
