#pragma once

#include "engine/EngineEnums.h"

#include <QString>
#include <QWidget>

#include <array>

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
class PreferencesKeyModel;
class VocabularyEditor;

// The Transcription tab of the preferences: the OpenAI key and cloud model, the language, the
// vocabulary hint, and the engine choice with the on-device model. Settings write through at
// once; the key is stored only after the service accepted it.
class TranscriptionPane : public QWidget {
    Q_OBJECT

public:
    explicit TranscriptionPane(QWidget *parent = nullptr);
    ~TranscriptionPane() override;

    // The key field's state and the checks behind its status line.
    PreferencesKeyModel &keyModel() const { return *keyModel_; }

    void selectModel(TranscriptionModel model);
    static QString modelTitle(TranscriptionModel model);
    static QString modelPrice(TranscriptionModel model);
    static QString preferencesTitle(TranscriptionMode mode);
    static QString modeDescription(TranscriptionMode mode);

    // The OpenAI project-key prefix and "…": the key field's placeholder.
    static QString keyPlaceholder();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildOpenAISection(QVBoxLayout *rows);
    void buildLanguageSection(QVBoxLayout *rows);
    void buildVocabularySection(QVBoxLayout *rows);
    void buildAdvancedSection(QVBoxLayout *rows);

    void applyKeyFocus(bool focused);
    void redrawKey();
    void redrawModels();

    PreferencesKeyModel *keyModel_;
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
