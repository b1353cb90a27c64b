#pragma once

#include "Transcriber.h"

#include "core/SpeechRecognizer.h"

#include <QString>

#include <memory>
#include <optional>

namespace wendle {

// The on-device engine: one recorded file into text with a model the model manager has
// already loaded, using one fixed set of recognition options. Made anew for each on-device
// transcription and dropped after it.
class LocalTranscriber final : public Transcriber {
public:
    // language: the code to pass, or none for "Auto-detect".
    LocalTranscriber(std::shared_ptr<SpeechRecognizer> recognizer, std::optional<QString> language);

    // Fails with the recognizer's own error, unchanged.
    QCoro::Task<QString> transcribe(QUrl audioFile, CancellationToken token = {}) override;

    // The fixed options of every on-device transcription, with the given language.
    static RecognitionOptions recognitionOptions(const std::optional<QString> &language);

    const std::shared_ptr<SpeechRecognizer> &recognizer() const { return recognizer_; }
    const std::optional<QString> &language() const { return language_; }

private:
    const std::shared_ptr<SpeechRecognizer> recognizer_;
    const std::optional<QString> language_;
};

} // namespace wendle
