#include "OnboardingModel.h"

#include "core/SystemGrants.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "engine/DictationManager.h"
#include "engine/OpenAIAPI.h"
#include "engine/OpenAIKeyValidator.h"
#include "engine/Settings.h"

#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

QString prefixMessage()
{
    return u"That doesn't look like an OpenAI key. They start with '"_s + OnboardingModel::secretKeyPrefix()
        + u"'."_s;
}

// A pasted key with a line break or a control character inside would write header lines of
// its own; keys have none, so it is refused before any request.
QString unsendableMessage()
{
    return u"That doesn't look like an OpenAI key. Keys have no spaces, line breaks or other special characters."_s;
}

// Counts a check from its start to its end, whichever way it ends.
class RunningCheck {
public:
    explicit RunningCheck(std::shared_ptr<int> count)
        : count_(std::move(count))
    {
        ++*count_;
    }
    ~RunningCheck() { --*count_; }
    RunningCheck(const RunningCheck &) = delete;
    RunningCheck &operator=(const RunningCheck &) = delete;

private:
    std::shared_ptr<int> count_;
};

} // namespace

OnboardingModel::OnboardingModel()
    : micStatus_(SystemGrants::shared().microphone())
{
    // The first value is read, not written back.
    step_.set(Settings::onboardingStep.read());
    refreshPermissions();
    localModelState_.set(baseModelState());
    refreshStoredKey();
    if (step_.peek() != OnboardingStep::welcome) {
        DictationManager::prepareLocalFallback();
        localModelState_.set(baseModelState());
    }
}

OnboardingModel::~OnboardingModel() = default;

void OnboardingModel::setStep(OnboardingStep step)
{
    step_.set(step);
    Settings::onboardingStep.write(step);
}

void OnboardingModel::refreshPermissions()
{
    SystemGrants &grants = SystemGrants::shared();
    micStatus_.set(grants.microphone());
    micMissing_.set(micStatus_.peek() == MicrophonePermission::Status::granted ? QString()
                                                                               : grants.microphoneMissing());
    inputMonitoringGranted_.set(grants.inputMonitoring());
    // The accessibility bus's launcher answers over D-Bus, and may stall: its answer is awaited,
    // one question at a time, however many polls come meanwhile.
    if (accessibilityQuestion_.isValid() && !accessibilityQuestion_.isFinished())
        return;
    accessibilityQuestion_ = spawnTask(
        [this, alive = std::weak_ptr<int>(lifetime_)](CancellationToken token) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto asking = SystemGrants::shared().accessibility(token);
            const std::optional<bool> granted = co_await std::move(asking);
            // No answer in time tells nothing: the grant stays as last known.
            if (!alive.expired() && !token.isCancelled() && granted)
                accessibilityGranted_.set(*granted);
        });
}

void OnboardingModel::refreshStoredKey()
{
    storedKeyValidationTask_.cancel();
    const quint64 check = ++storedCheck_;
    // The keyring may wait for the user to unlock it: the read is awaited, and a save or delete
    // made meanwhile (which moves storedCheck_ on) wins over what it finds.
    storedKeyValidationTask_ =
        spawnTask([this, alive = std::weak_ptr<int>(lifetime_), keychain = keychain_, check,
                   running = runningChecks_](CancellationToken token) -> QCoro::Task<void> {
            const RunningCheck counted(running);
            // Named (GCC 12, see Task.h).
            auto reading = keychain.readForWindow(KeychainAccount::openAIAPIKey(), token);
            const auto [stored, keyringFailure] = co_await std::move(reading);
            if (alive.expired() || token.isCancelled() || check != storedCheck_)
                co_return;
            storedKey_ = stored;
            storedKeyMask_.set(storedKey_ ? std::optional(mask(*storedKey_)) : std::nullopt);
            if (!storedKey_) {
                storedKeyState_.set(KeyState::idle());
                showsKeyEntry_.set(true);
                // A key may well be stored: the entry says why it is not shown.
                if (keyringFailure)
                    draftKeyState_.set(KeyState::invalid(*keyringFailure));
                co_return;
            }
            if (!showsKeyEntry_.peek()) {
                apiKeyInput_.set(QString());
                draftKeyState_.set(KeyState::idle());
            }
            storedKeyState_.set(KeyState::checking());
            auto checking = OpenAIKeyValidator::failureOf(*storedKey_, token);
            const std::optional<QString> failure = co_await std::move(checking);
            if (alive.expired() || token.isCancelled())
                co_return;
            if (failure)
                applyStoredValidationFailure(check, *failure);
            else
                applyStoredValidationSuccess(check);
        });
}

void OnboardingModel::applyStoredValidationSuccess(quint64 check)
{
    if (check == storedCheck_)
        storedKeyState_.set(KeyState::valid());
}

void OnboardingModel::applyStoredValidationFailure(quint64 check, const QString &message)
{
    if (check == storedCheck_)
        storedKeyState_.set(KeyState::invalid(message));
}

void OnboardingModel::apiKeyInputDidChange()
{
    if (!showsKeyEntry_.peek())
        return;
    draftValidationTask_.cancel();
    const quint64 check = ++draftCheck_;
    const QString key = apiKeyInput_.peek().trimmed();
    if (key.isEmpty()) {
        draftKeyState_.set(KeyState::idle());
        return;
    }
    if (!key.startsWith(secretKeyPrefix())) {
        draftKeyState_.set(KeyState::invalid(prefixMessage()));
        return;
    }
    if (!openai::isSendableKey(key)) {
        draftKeyState_.set(KeyState::invalid(unsendableMessage()));
        return;
    }
    draftKeyState_.set(KeyState::checking());
    draftValidationTask_ =
        spawnTask([this, alive = std::weak_ptr<int>(lifetime_), key, check,
                   running = runningChecks_](CancellationToken token) -> QCoro::Task<void> {
            const RunningCheck counted(running);
            try {
                auto pause = Clock::shared().sleep(draftCheckDelay, token);
                co_await std::move(pause);
            } catch (const CancellationError &) {
                co_return;
            }
            if (token.isCancelled())
                co_return;
            auto checking = OpenAIKeyValidator::failureOf(key, token);
            const std::optional<QString> failure = co_await std::move(checking);
            if (alive.expired() || token.isCancelled())
                co_return;
            if (failure)
                applyDraftValidationFailure(check, key, *failure);
            else
                applyDraftValidationSuccess(check, key);
        });
}

bool OnboardingModel::isCurrentDraftCheck(quint64 check, const QString &key) const
{
    return check == draftCheck_ && apiKeyInput_.peek().trimmed() == key && showsKeyEntry_.peek();
}

void OnboardingModel::applyDraftValidationSuccess(quint64 check, const QString &key)
{
    if (isCurrentDraftCheck(check, key))
        draftKeyState_.set(KeyState::valid());
}

void OnboardingModel::applyDraftValidationFailure(quint64 check, const QString &key, const QString &message)
{
    if (isCurrentDraftCheck(check, key))
        draftKeyState_.set(KeyState::invalid(message));
}

QCoro::Task<bool> OnboardingModel::saveDraftKey(CancellationToken token)
{
    const QString key = apiKeyInput_.peek().trimmed();
    if (key.isEmpty()) {
        draftKeyState_.set(KeyState::invalid(u"Paste your OpenAI key first."_s));
        co_return false;
    }
    if (!draftKeyState_.peek().is(KeyState::Case::valid)) {
        draftKeyState_.set(KeyState::invalid(u"Enter a valid OpenAI key first."_s));
        co_return false;
    }
    draftValidationTask_.cancel();
    // Results of earlier checks of the typed key no longer apply.
    const quint64 check = ++draftCheck_;
    draftKeyState_.set(KeyState::checking());

    auto checking = OpenAIKeyValidator::failureOf(key, token);
    std::optional<QString> failure = co_await std::move(checking);
    // Ended with the application: nothing was accepted, and nothing is shown any more.
    if (token.isCancelled())
        co_return false;
    if (!failure) {
        try {
            // Named (GCC 12, see Task.h).
            auto saving = keychain_.save(KeychainAccount::openAIAPIKey(), key, token);
            co_await std::move(saving);
        } catch (const Error &error) {
            if (token.isCancelled())
                co_return false;
            failure = error.errorDescription();
        }
    }
    if (failure) {
        // An edit made while the check ran has started a check of its own, whose state stands.
        if (check == draftCheck_)
            draftKeyState_.set(KeyState::invalid(*failure));
        co_return false;
    }

    ++storedCheck_;
    ++draftCheck_;
    storedKeyValidationTask_.cancel();
    draftValidationTask_.cancel();
    storedKey_ = key;
    storedKeyMask_.set(mask(key));
    storedKeyState_.set(KeyState::valid());
    showsKeyEntry_.set(false);
    apiKeyInput_.set(QString());
    draftKeyState_.set(KeyState::idle());
    Settings::apiKeySavedAt.write(double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0);
    co_return true;
}

void OnboardingModel::clearStoredKey()
{
    // The delete runs to its end even when the window goes meanwhile: the key is gone or not
    // whatever the window does. It belongs to the application, which ends it when it quits.
    applicationTasks().spawn([this, alive = std::weak_ptr<int>(lifetime_), keychain = keychain_,
                              running = runningChecks_](CancellationToken token) -> QCoro::Task<void> {
        const RunningCheck counted(running);
        // Named (GCC 12, see Task.h).
        auto deleting = keychain.deleteForWindow(KeychainAccount::openAIAPIKey(), token);
        const std::optional<QString> failure = co_await std::move(deleting);
        if (alive.expired() || token.isCancelled())
            co_return;
        if (failure) {
            // Showing an empty entry would tell the user the key is gone while it is still stored.
            ++storedCheck_;
            storedKeyState_.set(KeyState::invalid(*failure));
            co_return;
        }
        ++storedCheck_;
        ++draftCheck_;
        draftValidationTask_.cancel();
        storedKey_.reset();
        storedKeyMask_.set(std::nullopt);
        storedKeyState_.set(KeyState::idle());
        showsKeyEntry_.set(true);
        apiKeyInput_.set(QString());
        draftKeyState_.set(KeyState::idle());
    });
}

void OnboardingModel::retryLocalSetup()
{
    Settings::localFallbackPreparationStarted.remove();
    ModelManager::shared().clearFailure(LocalWhisperModel::base);
    DictationManager::prepareLocalFallback();
    localModelState_.set(baseModelState());
}

void OnboardingModel::markCompleted()
{
    Settings::onboardingCompleted.write(true);
    Settings::onboardingStep.write(OnboardingStep::welcome);
    setStep(OnboardingStep::welcome);
}

QCoro::Task<void> OnboardingModel::requestMicrophoneAccess()
{
    auto request = SystemGrants::shared().requestMicrophone();
    co_await std::move(request);
    refreshPermissions();
}

bool OnboardingModel::hasDraftKey() const
{
    return !apiKeyInput_.get().trimmed().isEmpty();
}

QString OnboardingModel::localFallbackStatusText() const
{
    return fallbackStatusText(localModelState_.get());
}

QString OnboardingModel::fallbackStatusText(const ModelManager::State &state)
{
    using Case = ModelManager::State::Case;
    switch (state.stateCase()) {
    case Case::downloading: {
        const int n = state.percent();
        if (n >= 1)
            return u"Preparing on-device fallback… %1%"_s.arg(n);
        return u"Preparing on-device fallback…"_s;
    }
    case Case::failed:
        return u"Couldn't finish setting up the on-device fallback yet."_s;
    case Case::notDownloaded:
        return u"Preparing on-device fallback in the background."_s;
    case Case::preparing:
        return u"Preparing on-device fallback for your computer…"_s;
    case Case::ready:
        return u"On-device fallback ready."_s;
    }
    return {};
}

QString OnboardingModel::mask(const QString &key)
{
    const QString rest = key.startsWith(secretKeyPrefix()) ? key.mid(secretKeyPrefix().size()) : key;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
    qsizetype end = 0;
    for (int shown = 0; shown < 4; ++shown) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return secretKeyPrefix() + rest.left(end) + u"•••••••"_s;
}

ModelManager::State OnboardingModel::baseModelState()
{
    return ModelManager::shared().state(LocalWhisperModel::base);
}

} // namespace wendle
