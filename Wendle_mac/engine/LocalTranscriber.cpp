/*
 * Turns one audio file into text on the device. It builds the fixed recognition options with the
 * stored language, passes the file's local path to the shared recognizer, awaits all of its
 * results, joins their texts and trims the whole. Cancellation is checked only once the recognizer
 * has answered. The run's time and its length in grapheme clusters are then logged.
 */
#include "LocalTranscriber.h"

#include "core/Clock.h"
#include "core/Logging.h"

#include <QTextBoundaryFinder>

namespace wendle {

namespace {

// User-perceived characters (grapheme clusters), not UTF-16 units or bytes.
qint64 characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    // Each step lands on the end of one cluster and -1 ends the loop. So empty text counts 0, and
    // an e followed by a combining accent counts 1 although it is two UTF-16 units.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

LocalTranscriber::LocalTranscriber(std::shared_ptr<SpeechRecognizer> recognizer,
                                   std::optional<QString> language)
    : recognizer_(std::move(recognizer))
    , language_(std::move(language))
{}

RecognitionOptions LocalTranscriber::recognitionOptions(const std::optional<QString> &language)
{
    RecognitionOptions options;
    options.verbose = false;
    options.translate = false;
    options.language = language;
    options.temperature = 0.0f;
    options.temperatureIncrementOnFallback = 0.2f;
    options.temperatureFallbackCount = 5;
    options.sampleLength = 224;
    options.topK = 5;
    options.usePrefillPrompt = true;
    options.usePrefillCache = true;
    options.detectLanguage.reset(); // not asked for: the recognizer takes "off"
    options.skipSpecialTokens = true;
    options.withoutTimestamps = true;
    options.wordTimestamps = false;
    options.clipTimestamps.clear();
    options.windowClipTime = 1.0f;
    options.suppressBlank = false;
    options.compressionRatioThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.firstTokenLogProbThreshold = -1.5f;
    options.noSpeechThreshold = 0.6f;
    options.concurrentWorkerCount.reset();
    return options;
}

QCoro::Task<QString> LocalTranscriber::transcribe(QUrl audioFile, CancellationToken token)
{
    const RecognitionOptions options = recognitionOptions(language_);
    qCInfo(lcTranscribe, "transcribe begin path=%s lang=%s", qUtf8Printable(audioFile.fileName()),
           qUtf8Printable(language_.value_or(QStringLiteral("auto"))));
    const auto start = Clock::shared().monotonic();

    auto recognition = recognizer_->transcribe(audioFile.toLocalFile(), options);
    const std::vector<RecognitionResult> results = co_await std::move(recognition);
    // The recognizer runs on to its end on its worker; a cancel meanwhile ends the call here.
    token.checkCancelled();

    const QString seconds = formatSecondsSince(start);
    QString text;
    // Segment texts are joined with no separator, so any spacing between them comes from the texts
    // themselves; trimming then drops the space at the two ends.
    for (const RecognitionResult &result : results)
        text += result.text;
    text = text.trimmed();
    qCInfo(lcTranscribe, "transcribe done in %ss, chars=%lld", qUtf8Printable(seconds), characterCount(text));
    co_return text;
}

} // namespace wendle
