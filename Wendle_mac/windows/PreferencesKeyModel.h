#pragma once

#include "PreferencesKeyValidationState.h"

#include "core/Task.h"
#include "engine/KeychainService.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace wendle {

// The API key behind the Transcription pane: the text of the key field, whether a key is
// stored, how the field shows it, and the checks behind the status line. A typed key is stored
// only once the service has accepted it; saving an empty field deletes the stored key.
//
// A save runs to its end whatever happens to the pane: switching tabs or closing the window
// never loses a key the service accepted. Its key is stored unless a save or delete started
// after it, here or in a later preferences window, has taken its place, so a slow answer never
// puts an older key over a newer one. What the pane shows follows the user's latest action: a
// check's result, or a failed save's, is dropped once a later showing, save or delete has
// taken over. Main thread only.
class PreferencesKeyModel : public QObject {
    Q_OBJECT

public:
    using KeyState = PreferencesKeyValidationState;

    explicit PreferencesKeyModel(QObject *parent = nullptr);
    ~PreferencesKeyModel() override;

    const QString &apiKeyInput() const { return apiKeyInput_; }
    // The user's edit of the field.
    void setApiKeyInput(const QString &text);
    bool apiKeyStored() const { return apiKeyStored_; }
    bool keyVisible() const { return keyVisible_; }
    bool keyEditing() const { return keyEditing_; }
    const KeyState &keyState() const { return keyState_; }

    // Each showing of the pane: the field and the status start from the keyring again, once
    // its read has been awaited (an unsaved edit is dropped), and a stored key is checked. A
    // keyring that cannot give the key (locked, not answering) is the status.
    void handleAppear();
    // Checks the typed key and stores it once accepted; an empty field deletes the stored key.
    // Returns at once; the check runs as a task.
    void saveKey();
    // Removes the stored key, as a task like a save; then the field is empty and open. When the
    // keyring could not remove it, the key is shown as still stored, with the keyring's failure
    // as the status.
    void deleteKey();
    // The eye: masked or plain display, locked or not.
    void toggleKeyVisible();
    // The pencil on a locked field: unlocks it, shows the key in plain text and focuses it.
    void startEditing();

    // "Saved " + the save time in the locale's short date and time, or "Stored in keyring".
    QString savedKeyCaption() const;
    static QString savedKeyCaption(double savedAt, const QLocale &locale);

    // How many checks and saves have not ended yet, counting those of a model that is gone;
    // tests wait on it instead of on the clock.
    std::shared_ptr<const int> runningKeyTasks() const { return runningTasks_; }

Q_SIGNALS:
    // Any of the values above changed.
    void changed();
    // The key field should take (true) or give up (false) the keyboard focus.
    void focusRequested(bool focused);

private:
    void applyStoredCheck(quint64 shown, const std::optional<QString> &failure);
    void applySave(quint64 shown, bool stored, const QString &key, const std::optional<QString> &failure);
    void applyDelete(quint64 shown, const std::optional<QString> &failure);

    KeychainService keychain_;
    QString apiKeyInput_;
    // The key the keyring holds, as this pane last read or stored it.
    QString storedKey_;
    bool apiKeyStored_ = false;
    bool keyVisible_ = false;
    bool keyEditing_ = false;
    KeyState keyState_ = KeyState::idle();
    // Each showing, save and delete takes the next number; a result that ends later applies
    // to what the pane shows only while its number is still the latest.
    quint64 shownAction_ = 0;
    std::shared_ptr<int> runningTasks_ = std::make_shared<int>(0);
    // Last, so it goes first: the check ends before what it writes is gone.
    OwnedTask storedCheck_;
};

} // namespace wendle
