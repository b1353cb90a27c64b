#pragma once

#include "engine/EngineEnums.h"
#include "engine/KeychainService.h"

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace wendle {

class KeyBox;
class KeyStatusMarker;
class ModelCard;
class OfflineSettingsSection;
class VocabularyEditor;

// The state of the last check of the API key, private to the Transcription pane.
struct PreferencesKeyValidationState {
    enum class Case {
        invalid,
        idle,
        checking,
        valid
    };
    Case stateCase = Case::idle;
    QString message; // invalid only

    static PreferencesKeyValidationState invalid(QString message)
    {
        return {Case::invalid, std::move(message)};
    }
    static PreferencesKeyValidationState idle() { return {Case::idle, {}}; }
    static PreferencesKeyValidationState checking() { return {Case::checking, {}}; }
    static PreferencesKeyValidationState valid() { return {Case::valid, {}}; }
    friend bool operator==(const PreferencesKeyValidationState &,
                           const PreferencesKeyValidationState &) = default;
};

// The Transcription tab of the preferences: the OpenAI key and cloud model, the language, the
// vocabulary hint, and the engine choice with the on-device model. Settings write through at
// once; the key is stored only after the service accepted it.
class TranscriptionPane : public QWidget {
    Q_OBJECT

public:
    explicit TranscriptionPane(QWidget *parent = nullptr);
    ~TranscriptionPane() override;

    // Each showing of the pane: the field and the status start from the keyring again, and a
    // stored key is checked.
    void handleAppear();
    // The stored key, trimmed; nothing when there is none or it is empty.
    std::optional<QString> loadStoredKey() const;
    // Checks the typed key and stores it once accepted; an empty field deletes the stored key.
    // Returns at once; the check runs as a task.
    void saveKey();
    void deleteKey();
    // "Saved " + the save time in the locale's short date and time, or "Stored in keyring".
    QString savedKeyCaption() const;
    static QString savedKeyCaption(double savedAt, const QLocale &locale);

    void selectModel(TranscriptionModel model);
    static QString modelTitle(TranscriptionModel model);
    static QString modelPrice(TranscriptionModel model);
    static QString preferencesTitle(TranscriptionMode mode);
    static QString modeDescription(TranscriptionMode mode);

    const QString &apiKeyInput() const { return apiKeyInput_; }
    bool apiKeyStored() const { return apiKeyStored_; }
    bool keyVisible() const { return keyVisible_; }
    bool keyEditing() const { return keyEditing_; }
    const PreferencesKeyValidationState &keyState() const { return keyState_; }

    // The OpenAI project-key prefix and "…": the key field's placeholder.
    static QString keyPlaceholder();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildOpenAISection(QVBoxLayout *rows);
    void buildLanguageSection(QVBoxLayout *rows);
    void buildVocabularySection(QVBoxLayout *rows);
    void buildAdvancedSection(QVBoxLayout *rows);

    static void finishStoredCheck(const QPointer<TranscriptionPane> &pane, quint64 action,
                                  const std::optional<QString> &failure);
    static void finishSave(const QPointer<TranscriptionPane> &pane, quint64 action, const QString &key,
                           std::optional<QString> failure);
    void setApiKeyInput(const QString &text);
    void focusKeyField();
    void failKeyEdit(const QString &message);
    void redrawKey();
    void redrawModels();

    KeychainService keychain_;
    QString apiKeyInput_;
    bool apiKeyStored_ = false;
    bool keyVisible_ = false;
    bool keyEditing_ = false;
    PreferencesKeyValidationState keyState_;
    // Each key action (a stored-key check, a save, a delete) takes the next number; a check or a
    // save that ends applies its result only while it is still the latest action, so a late
    // answer never shows a replaced key as valid nor stores an older key over a newer one.
    quint64 keyAction_ = 0;

    KeyBox *keyBox_ = nullptr;
    QStackedLayout *keyEditors_ = nullptr;
    QLineEdit *maskedField_ = nullptr;
    QPlainTextEdit *plainField_ = nullptr;
    QToolButton *eyeButton_ = nullptr;
    QToolButton *pencilButton_ = nullptr;
    KeyStatusMarker *statusMarker_ = nullptr;
    QLabel *statusText_ = nullptr;
    std::array<ModelCard *, 2> modelCards_{};
    QComboBox *languagePicker_ = nullptr;
    VocabularyEditor *vocabulary_ = nullptr;
    QComboBox *modePicker_ = nullptr;
    QLabel *modeDescription_ = nullptr;
    OfflineSettingsSection *offlineSection_ = nullptr;
};

} // namespace wendle
