#include "WhisperRecognizer.h"

#include "AudioDecoder.h"
#include "ModelLayout.h"
#include "core/Task.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <whisper.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace wendle {

namespace {

// whisper.cpp's chatter (model shapes, buffer sizes) is off unless asked for with
// QT_LOGGING_RULES="com.quorvel.wendle-mac.local.whispercpp.debug=true"; its warnings and
// errors always show.
Q_LOGGING_CATEGORY(lcWhisperCpp, "com.quorvel.wendle-mac.local.whispercpp", QtWarningMsg)

// whisper.cpp and ggml write their progress to stderr unless told otherwise; their lines go
// to our log instead (errors as warnings, the rest as debug output).
void logFromWhisper(ggml_log_level level, const char *text, void *)
{
    const QString line = QString::fromUtf8(text).trimmed();
    if (line.isEmpty())
        return;
    if (level == GGML_LOG_LEVEL_ERROR || level == GGML_LOG_LEVEL_WARN)
        qCWarning(lcWhisperCpp, "%s", qUtf8Printable(line));
    else
        qCDebug(lcWhisperCpp, "%s", qUtf8Printable(line));
}

void routeWhisperLog()
{
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set(logFromWhisper, nullptr); });
}

// The checked components, read one after the other as the single stream whisper.cpp expects.
// Through stdio, as whisper.cpp reads a file of its own: its many small reads (the vocabulary,
// token by token) come from stdio's buffer and a tensor's data goes straight into the tensor.
class ComponentStream {
public:
    explicit ComponentStream(const QStringList &paths)
    {
        for (const QString &path : paths) {
            std::unique_ptr<std::FILE, FileCloser> file(
                std::fopen(QFile::encodeName(path).constData(), "rb"));
            if (!file)
                throw WhisperRecognizerError(QStringLiteral("Could not open %1: %2")
                                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            remaining_ += QFileInfo(path).size();
            files_.push_back(std::move(file));
        }
    }

    whisper_model_loader loader()
    {
        whisper_model_loader l{};
        l.context = this;
        l.read = [](void *self, void *output, size_t size) {
            return static_cast<ComponentStream *>(self)->read(output, size);
        };
        l.eof = [](void *self) { return static_cast<ComponentStream *>(self)->remaining_ <= 0; };
        l.close = [](void *) {};
        return l;
    }

private:
    struct FileCloser {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };

    size_t read(void *output, size_t size)
    {
        auto *out = static_cast<char *>(output);
        size_t done = 0;
        while (done < size && current_ < files_.size()) {
            const size_t got = std::fread(out + done, 1, size - done, files_[current_].get());
            if (got == 0) {
                ++current_;
                continue;
            }
            done += got;
            remaining_ -= qint64(got);
        }
        return done;
    }

    std::vector<std::unique_ptr<std::FILE, FileCloser>> files_;
    std::size_t current_ = 0;
    qint64 remaining_ = 0;
};

} // namespace

WhisperRecognizer::WhisperRecognizer(whisper_context *context)
    : context_(context)
{}

WhisperRecognizer::~WhisperRecognizer()
{
    whisper_free(context_);
}

std::shared_ptr<WhisperRecognizer> WhisperRecognizer::load(const QString &variantFolder)
{
    routeWhisperLog();
    // Checked first: whisper.cpp aborts the process on some damaged files.
    ComponentStream stream(ModelLayout::checkedComponents(variantFolder));
    whisper_model_loader loader = stream.loader();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    whisper_context *context = whisper_init_with_params(&loader, params);
    if (!context)
        throw WhisperRecognizerError(
            QStringLiteral("whisper.cpp could not load the model in %1").arg(variantFolder));
    return std::shared_ptr<WhisperRecognizer>(new WhisperRecognizer(context));
}

whisper_full_params WhisperRecognizer::fullParams(const RecognitionOptions &options, QByteArray &language)
{
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    // With no language whisper.cpp detects it and transcribes in it. (Its detect_language flag
    // would detect and stop without transcribing, so it stays off.)
    language = options.language.value_or(QString()).toUtf8();
    if (language.isEmpty()) {
        language = QByteArrayLiteral("auto");
    } else if (whisper_lang_id(language.constData()) < 0) {
        throw WhisperRecognizerError(
            QStringLiteral("The on-device model does not know the language code \"%1\".")
                .arg(options.language.value_or(QString())));
    }
    p.language = language.constData();
    p.detect_language = false;
    p.translate = options.translate;
    p.no_timestamps = options.withoutTimestamps;
    p.token_timestamps = options.wordTimestamps;
    p.print_special = !options.skipSpecialTokens;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.suppress_blank = options.suppressBlank;
    p.temperature = options.temperature;
    // whisper.cpp raises the temperature by the increment up to 1.0 on each fallback: from 0
    // in steps of 0.2 that is exactly five fallbacks. No fallback count means no increment.
    p.temperature_inc = options.temperatureFallbackCount > 0 ? options.temperatureIncrementOnFallback : 0.0f;
    // whisper.cpp's stand-in for the compression-ratio test is a token-entropy test with the
    // same threshold.
    p.entropy_thold = options.compressionRatioThreshold;
    p.logprob_thold = options.logProbThreshold;
    p.no_speech_thold = options.noSpeechThreshold;
    // The candidates sampled at a raised temperature, the nearest whisper.cpp has to top-k.
    p.greedy.best_of = options.topK;
    if (options.concurrentWorkerCount && *options.concurrentWorkerCount > 0)
        p.n_threads = *options.concurrentWorkerCount;
    return p;
}

QCoro::Task<std::vector<RecognitionResult>> WhisperRecognizer::transcribe(QString audioPath,
                                                                          RecognitionOptions options)
{
    QByteArray language;
    fullParams(options, language); // an unknown language fails before any work is done
    // Named (GCC 12, see Task.h).
    auto work = runOffMainThread([self = shared_from_this(), audioPath, options] {
        return self->run(AudioDecoder::decodeMono16k(audioPath), options);
    });
    co_return co_await std::move(work);
}

std::vector<RecognitionResult> WhisperRecognizer::run(const std::vector<float> &samples,
                                                      const RecognitionOptions &options)
{
    std::vector<RecognitionResult> results;
    if (samples.empty())
        return results;
    QByteArray language;
    const whisper_full_params params = fullParams(options, language);
    // whisper.cpp keeps one decoding state per context.
    std::lock_guard lock(mutex_);
    const int rc = whisper_full(context_, params, samples.data(), int(samples.size()));
    if (rc != 0)
        throw WhisperRecognizerError(
            QStringLiteral("The on-device model could not transcribe the recording (whisper.cpp error %1).")
                .arg(rc));
    const int segments = whisper_full_n_segments(context_);
    results.reserve(std::size_t(segments));
    for (int i = 0; i < segments; ++i)
        results.push_back({QString::fromUtf8(whisper_full_get_segment_text(context_, i))});
    return results;
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> WhisperRecognizerFactory::create(SpeechRecognizerConfig config)
{
    if (config.modelFolder.isEmpty())
        throw WhisperRecognizerError(QStringLiteral("No model folder was given."));
    // Prewarming loads the model fully too: it proves the folder loads and brings the files
    // into the page cache; the caller drops the recognizer it gets.
    auto work = runOffMainThread([folder = config.modelFolder] { return WhisperRecognizer::load(folder); });
    std::shared_ptr<WhisperRecognizer> recognizer = co_await std::move(work);
    co_return recognizer;
}

} // namespace wendle
