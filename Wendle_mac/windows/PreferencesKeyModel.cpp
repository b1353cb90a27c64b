#include "PreferencesKeyModel.h"

#include "SettingBinding.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/Task.h"
#include "engine/OpenAIKeyValidator.h"
#include "engine/Settings.h"

#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>

#include <cmath>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// The number of the latest save or delete of the key in this process. It is process-wide, not
// per pane: a save still running from a closed window must not store its key over one saved
// or deleted in the next window.
quint64 &latestKeyWrite()
{
    static quint64 latest = 0;
    return latest;
}

} // namespace

PreferencesKeyModel::PreferencesKeyModel(QObject *parent)
    : QObject(parent)
{}

PreferencesKeyModel::~PreferencesKeyModel() = default;

void PreferencesKeyModel::setApiKeyInput(const QString &text)
{
    if (apiKeyInput_ == text)
        return;
    apiKeyInput_ = text;
    Q_EMIT changed();
}

void PreferencesKeyModel::handleAppear()
{
    // What an earlier showing checked is no longer shown.
    storedCheck_.reset();
    const quint64 shown = ++shownAction_;
    // The keyring may wait for the user to unlock it: the read is awaited, and the pane shows
    // what it finds only while nothing newer (a save, a delete, another showing) has taken over.
    ++*runningTasks_;
    storedCheck_ = spawnTask([this, keychain = keychain_, shown,
                              running = runningTasks_](CancellationToken token) -> QCoro::Task<void> {
        const auto ended = qScopeGuard([&running] { --*running; });
        // Named (GCC 12, see Task.h).
        auto reading = keychain.readForWindow(KeychainAccount::openAIAPIKey(), token);
        const auto [stored, keyringFailure] = co_await std::move(reading);
        if (token.isCancelled() || shown != shownAction_)
            co_return;
        apiKeyStored_ = stored.has_value();
        storedKey_ = stored.value_or(QString());
        apiKeyInput_ = storedKey_;
        keyEditing_ = !stored;
        if (!stored) {
            // A key may well be stored: the status says why it is not shown.
            keyState_ = keyringFailure ? KeyState::invalid(*keyringFailure) : KeyState::idle();
            Q_EMIT changed();
            co_return;
        }
        keyState_ = KeyState::checking();
        Q_EMIT changed();
        // The check is the model's: a later showing or the model's end cancels it and aborts
        // its request, and a cancelled check touches nothing of the model.
        const QString key = *stored;
        auto checking = OpenAIKeyValidator::failureOf(key, token);
        const std::optional<QString> failure = co_await std::move(checking);
        if (!token.isCancelled())
            applyStoredCheck(shown, failure);
    });
}

void PreferencesKeyModel::applyStoredCheck(quint64 shown, const std::optional<QString> &failure)
{
    // A later showing, save or delete has taken over: this answer is about a key the pane no
    // longer shows.
    if (shown != shownAction_)
        return;
    apiKeyStored_ = true;
    keyState_ = failure ? KeyState::invalid(*failure) : KeyState::valid();
    Q_EMIT changed();
}

void PreferencesKeyModel::saveKey()
{
    const QString key = apiKeyInput_.trimmed();
    if (key.isEmpty()) {
        deleteKey();
        return;
    }
    const quint64 write = ++latestKeyWrite();
    const quint64 shown = ++shownAction_;
    keyState_ = KeyState::checking();
    Q_EMIT changed();
    // The task holds what storing needs by value and the model only weakly: once the service
    // has accepted the key it is stored even when the pane has gone meanwhile. It belongs to
    // the application, which ends it when it quits.
    ++*runningTasks_;
    applicationTasks().spawn([self = QPointer(this), keychain = keychain_, key, write, shown,
                              running = runningTasks_](CancellationToken token) -> QCoro::Task<void> {
        const auto ended = qScopeGuard([&running] { --*running; });
        auto checking = OpenAIKeyValidator::failureOf(key, token);
        std::optional<QString> failure = co_await std::move(checking);
        // The application is quitting: nothing was accepted, and the pane may be going too.
        if (token.isCancelled())
            co_return;
        bool stored = false;
        if (!failure && write == latestKeyWrite()) {
            try {
                // Named (GCC 12, see Task.h).
                auto saving = keychain.save(KeychainAccount::openAIAPIKey(), key, token);
                co_await std::move(saving);
                Settings::apiKeySavedAt.write(double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0);
                stored = true;
            } catch (const Error &error) {
                if (token.isCancelled())
                    co_return;
                failure = error.errorDescription();
            }
        }
        if (self)
            self->applySave(shown, stored, key, failure);
    });
}

void PreferencesKeyModel::applySave(quint64 shown, bool stored, const QString &key,
                                    const std::optional<QString> &failure)
{
    if (stored) {
        // The key the keyring now holds is shown, also after a later showing of the pane; a
        // check of the key stored before no longer applies.
        ++shownAction_;
        storedKey_ = key;
        apiKeyInput_ = key;
        apiKeyStored_ = true;
        keyState_ = KeyState::valid();
        keyEditing_ = false;
        Q_EMIT changed();
        Q_EMIT focusRequested(false);
        return;
    }
    // Replaced by a later save or delete, or shown again since: the field no longer holds what
    // was checked.
    if (!failure || shown != shownAction_)
        return;
    keyState_ = KeyState::invalid(*failure);
    keyEditing_ = true;
    keyVisible_ = true;
    Q_EMIT changed();
    Q_EMIT focusRequested(true);
}

void PreferencesKeyModel::deleteKey()
{
    ++latestKeyWrite();
    const quint64 shown = ++shownAction_;
    // Like a save, the delete runs to its end whatever happens to the pane, and belongs to the
    // application.
    ++*runningTasks_;
    applicationTasks().spawn([self = QPointer(this), keychain = keychain_, shown,
                              running = runningTasks_](CancellationToken token) -> QCoro::Task<void> {
        const auto ended = qScopeGuard([&running] { --*running; });
        // Named (GCC 12, see Task.h).
        auto deleting = keychain.deleteForWindow(KeychainAccount::openAIAPIKey(), token);
        const std::optional<QString> failure = co_await std::move(deleting);
        if (token.isCancelled())
            co_return;
        if (!failure)
            Settings::apiKeySavedAt.write(0.0);
        if (self)
            self->applyDelete(shown, failure);
    });
}

void PreferencesKeyModel::applyDelete(quint64 shown, const std::optional<QString> &failure)
{
    if (shown != shownAction_)
        return;
    if (failure) {
        // The key is still stored, and still sent with every dictation: the pane shows it,
        // locked, with the keyring's failure, and keeps its save time.
        apiKeyInput_ = storedKey_;
        apiKeyStored_ = apiKeyStored_ || !storedKey_.isEmpty();
        keyEditing_ = false;
        keyState_ = KeyState::invalid(*failure);
        Q_EMIT changed();
        Q_EMIT focusRequested(false);
        return;
    }
    storedKey_.clear();
    apiKeyInput_.clear();
    apiKeyStored_ = false;
    keyState_ = KeyState::idle();
    keyEditing_ = true;
    Q_EMIT changed();
}

void PreferencesKeyModel::toggleKeyVisible()
{
    keyVisible_ = !keyVisible_;
    Q_EMIT changed();
}

void PreferencesKeyModel::startEditing()
{
    keyEditing_ = true;
    keyVisible_ = true;
    Q_EMIT changed();
    Q_EMIT focusRequested(true);
}

QString PreferencesKeyModel::savedKeyCaption() const
{
    return savedKeyCaption(boundValue(Settings::apiKeySavedAt), QLocale());
}

QString PreferencesKeyModel::savedKeyCaption(double savedAt, const QLocale &locale)
{
    if (!(savedAt > 0) || !std::isfinite(savedAt))
        return u"Stored in keyring"_s;
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(savedAt * 1000.0));
    return u"Saved "_s + locale.toString(moment, QLocale::ShortFormat);
}

} // namespace wendle
