#pragma once

#include "core/SpeechRecognizer.h"

#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace wendle::test {

// A recognizer that answers every transcription with the results (or the failure) it was
// given, and records what it was asked.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    struct Call {
        QString audioPath;
        RecognitionOptions options;
    };

    explicit FakeSpeechRecognizer(SpeechRecognizerConfig config)
        : config_(std::move(config))
    {}

    QCoro::Task<std::vector<RecognitionResult>> transcribe(QString audioPath,
                                                           RecognitionOptions options) override;

    const SpeechRecognizerConfig &config() const { return config_; }
    const std::vector<Call> &calls() const { return calls_; }

    std::vector<RecognitionResult> results{{QStringLiteral(" Hello from the device.")}};
    std::optional<QString> failure; // throws GenericError(*failure) when set
    std::chrono::milliseconds delay{0}; // virtual time each transcription takes

private:
    SpeechRecognizerConfig config_;
    std::vector<Call> calls_;
};

// Creates FakeSpeechRecognizers. Each create takes the set delay in virtual time, then
// succeeds, or fails when a failure is queued for it; every call and its configuration is
// counted.
class FakeSpeechRecognizerFactory final : public SpeechRecognizerFactory {
public:
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(SpeechRecognizerConfig config) override;

    // The next create fails with GenericError(message); several queue up in order.
    void failNext(QString message) { failures_.push_back(std::move(message)); }
    void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }
    // Results given to the recognizers created from now on.
    void setResults(std::vector<RecognitionResult> results) { results_ = std::move(results); }

    int createCalls() const { return int(configs_.size()); }
    int loadCalls() const;
    int prewarmCalls() const;
    const std::vector<SpeechRecognizerConfig> &configs() const { return configs_; }
    // The recognizer of the last successful create, while someone holds it.
    std::shared_ptr<FakeSpeechRecognizer> lastRecognizer() const { return last_.lock(); }

private:
    std::deque<QString> failures_;
    std::chrono::milliseconds delay_{0};
    std::optional<std::vector<RecognitionResult>> results_;
    std::vector<SpeechRecognizerConfig> configs_;
    std::weak_ptr<FakeSpeechRecognizer> last_;
};

} // namespace wendle::test
