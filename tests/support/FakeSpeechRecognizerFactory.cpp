/*
 * Implements the fake recognizer's transcription and the factory's creation. Both are coroutines
 * that record their input first, may sleep in virtual time with a token that never cancels, then
 * either throw the failure they were given or return their results. Each create consumes at most
 * one queued failure, in order.
 */
#include "FakeSpeechRecognizerFactory.h"

#include "core/Clock.h"
#include "core/Task.h"

#include <algorithm>

namespace wendle::test {

QCoro::Task<std::vector<RecognitionResult>> FakeSpeechRecognizer::transcribe(QString audioPath,
                                                                             RecognitionOptions options)
{
    calls_.push_back({std::move(audioPath), std::move(options)});
    // These copies are taken before the sleep, so if the test changes delay, failure or results
    // while a call waits, only later calls see the change.
    const auto wait = delay;
    const auto failed = failure;
    auto answer = results;
    if (wait.count() > 0) {
        // Named (GCC 12, see Task.h).
        auto sleeping = wendle::sleep(wait, CancellationToken());
        co_await std::move(sleeping);
    }
    if (failed)
        throw GenericError(*failed);
    co_return answer;
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> FakeSpeechRecognizerFactory::create(
    SpeechRecognizerConfig config)
{
    configs_.push_back(config);
    std::optional<QString> failure;
    if (!failures_.empty()) {
        failure = std::move(failures_.front());
        failures_.pop_front();
    }
    auto recognizer = std::make_shared<FakeSpeechRecognizer>(std::move(config));
    if (results_)
        recognizer->results = *results_;
    // Only a successful create becomes lastRecognizer(). last_ is weak, so it empties once every
    // holder has dropped the recognizer.
    if (!failure)
        last_ = recognizer;
    // Nothing of this object is touched past the wait: the test may drop it first.
    if (delay_.count() > 0) {
        // Named (GCC 12, see Task.h).
        auto sleeping = wendle::sleep(delay_, CancellationToken());
        co_await std::move(sleeping);
    }
    if (failure)
        throw GenericError(*failure);
    co_return recognizer;
}

int FakeSpeechRecognizerFactory::loadCalls() const
{
    return int(std::count_if(configs_.begin(), configs_.end(), [](const auto &c) { return c.load; }));
}

int FakeSpeechRecognizerFactory::prewarmCalls() const
{
    // A config with load set counts as a load and not as a prewarm, even when prewarm is also
    // true.
    return int(std::count_if(configs_.begin(), configs_.end(),
                             [](const auto &c) { return c.prewarm.value_or(false) && !c.load; }));
}

} // namespace wendle::test
