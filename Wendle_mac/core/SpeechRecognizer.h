#pragma once

#include "Task.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendle {

// The on-device speech recognizer, by role: a model repository that downloads a model variant
// into a folder, and a recognizer created from a variant folder that transcribes audio files.
// WhisperRecognizer (whisper.cpp) and HubModelRepository (HTTP model hub) implement them; the
// tests put fakes in their place.

struct ModelDownloadRequest {
    QString variant; // "openai_whisper-base"
    QString downloadBase; // the models root
    QString repository; // the hub repository to fetch from
    QString endpoint; // the hub's base URL
    bool backgroundDownload = false;
    // Fraction completed, 0 to 1; may be called any number of times, on any thread.
    std::function<void(double)> progress;
};

class ModelRepository {
public:
    virtual ~ModelRepository() = default;
    // Downloads and verifies the variant and returns the path of its folder, which lies below
    // downloadBase and is named after the variant. A cancelled token ends it with
    // CancellationError; anything else that goes wrong throws an Error with a message.
    virtual QCoro::Task<QString> download(ModelDownloadRequest request, CancellationToken token) = 0;
    virtual QString defaultEndpoint() const = 0;
    virtual QString defaultRepository() const = 0;
};

struct SpeechRecognizerConfig {
    QString modelName; // the variant name
    QString modelFolder; // path of the variant folder
    bool verbose = false;
    QString logLevel; // "info"
    std::optional<bool> prewarm; // prewarm the models, without keeping a recognizer
    bool load = false; // return a recognizer ready to transcribe
    bool download = false;
    bool backgroundDownload = false;
};

// The recognition options of one transcription; unset optionals leave the recognizer's own
// default.
struct RecognitionOptions {
    bool verbose = false;
    bool translate = false; // task: transcribe
    std::optional<QString> language; // none: detect
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool usePrefillCache = true;
    std::optional<bool> detectLanguage;
    bool skipSpecialTokens = true;
    bool withoutTimestamps = true;
    bool wordTimestamps = false;
    std::vector<float> clipTimestamps;
    float windowClipTime = 1.0f;
    bool suppressBlank = false;
    float compressionRatioThreshold = 2.4f;
    float logProbThreshold = -1.0f;
    float firstTokenLogProbThreshold = -1.5f;
    float noSpeechThreshold = 0.6f;
    std::optional<int> concurrentWorkerCount;
};

struct RecognitionResult {
    QString text;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    // Transcribes the audio file off the main thread; resumes on the main thread.
    virtual QCoro::Task<std::vector<RecognitionResult>> transcribe(QString audioPath,
                                                                   RecognitionOptions options) = 0;
};

class SpeechRecognizerFactory {
public:
    virtual ~SpeechRecognizerFactory() = default;
    // Succeeds or fails as a whole. With prewarm on and load off the returned recognizer is not
    // used; with load on it is ready to transcribe. Failures throw an Error.
    virtual QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(SpeechRecognizerConfig config) = 0;
};

} // namespace wendle
