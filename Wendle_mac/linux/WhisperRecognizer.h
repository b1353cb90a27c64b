#pragma once

#include "core/Error.h"
#include "core/SpeechRecognizer.h"

#include <QString>

#include <memory>
#include <mutex>

struct whisper_context;
struct whisper_full_params;

namespace wendle {

// Failures of the whisper.cpp recognizer that have no kind of their own elsewhere.
class WhisperRecognizerError final : public ErrorBase<WhisperRecognizerError> {
public:
    explicit WhisperRecognizerError(QString message)
        : message_(std::move(message))
    {}
    QString errorDescription() const override { return message_; }

private:
    QString message_;
};

// A Whisper model loaded into whisper.cpp from a variant folder (see ModelLayout). One
// transcription runs at a time on a context; whisper.cpp's own threads do the work.
class WhisperRecognizer final : public SpeechRecognizer,
                                public std::enable_shared_from_this<WhisperRecognizer> {
public:
    ~WhisperRecognizer() override;
    WhisperRecognizer(const WhisperRecognizer &) = delete;
    WhisperRecognizer &operator=(const WhisperRecognizer &) = delete;

    // Checks the folder's components, then streams them into whisper.cpp. Blocking: call it
    // off the main thread. Throws ModelLayoutError or WhisperRecognizerError.
    static std::shared_ptr<WhisperRecognizer> load(const QString &variantFolder);

    // Decodes the audio file and runs the model off the main thread; resumes on the main
    // thread with one result per segment. A language whisper.cpp does not know fails at once.
    QCoro::Task<std::vector<RecognitionResult>> transcribe(QString audioPath,
                                                           RecognitionOptions options) override;

    // The whisper.cpp parameters for the options. The language pointer points into
    // `language`, which must outlive the parameters. Throws WhisperRecognizerError for a
    // language whisper.cpp does not know.
    static whisper_full_params fullParams(const RecognitionOptions &options, QByteArray &language);

private:
    explicit WhisperRecognizer(whisper_context *context);
    std::vector<RecognitionResult> run(const std::vector<float> &samples, const RecognitionOptions &options);

    whisper_context *context_;
    std::mutex mutex_;
};

// Creates whisper.cpp recognizers from variant folders. Loading runs off the main thread.
class WhisperRecognizerFactory final : public SpeechRecognizerFactory {
public:
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(SpeechRecognizerConfig config) override;
};

} // namespace wendle
