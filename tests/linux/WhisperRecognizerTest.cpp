// Real whisper.cpp on the random-weight tiny model and real decoded speech: the text is
// garbage, but loading, decoding, inference and the thread hops are the program's own.

#include "linux/WhisperRecognizer.h"
#include "linux/ModelLayout.h"

#include "support/TestSupport.h"
#include "support/WhisperFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace wendle;

namespace {

// Builds the tiny model's config pointing at folder with load set, and waits for the factory on
// the calling thread, so load failures surface here as exceptions thrown out of await.
std::shared_ptr<SpeechRecognizer> create(const QString &folder)
{
    SpeechRecognizerConfig config;
    config.modelName = QStringLiteral("openai_whisper-tiny");
    config.modelFolder = folder;
    config.load = true;
    return test::await(WhisperRecognizerFactory().create(config));
}

// Awaits a transcription of the bundled speech and records the thread the coroutine continues on,
// letting the caller check that the results come back on its own thread.
QCoro::Task<std::vector<RecognitionResult>> transcribeNoting(std::shared_ptr<SpeechRecognizer> recognizer,
                                                             RecognitionOptions options, QThread *&resumedOn)
{
    auto work = recognizer->transcribe(test::speechM4a(), options);
    auto results = co_await std::move(work);
    resumedOn = QThread::currentThread();
    co_return results;
}

} // namespace

TEST(WhisperRecognizer, LoadsTheVariantFolderAndTranscribesDecodedSpeech)
{
    QTemporaryDir root;
    auto recognizer = create(test::layOutTinyModel(root.path()));
    ASSERT_TRUE(recognizer);

    // Once with an explicit "en" and once with no language, which whisper.cpp then detects itself.
    for (const std::optional<QString> &language :
         {std::optional<QString>(QStringLiteral("en")), std::optional<QString>()}) {
        SCOPED_TRACE(qPrintable(language.value_or(QStringLiteral("auto"))));
        RecognitionOptions options;
        options.language = language;
        QThread *resumedOn = nullptr;
        const std::vector<RecognitionResult> results =
            test::await(transcribeNoting(recognizer, options, resumedOn));
        EXPECT_EQ(resumedOn, QThread::currentThread());
        // The random weights give meaningless words, so only a non-empty, non-blank transcript is
        // asserted.
        ASSERT_FALSE(results.empty());
        QString text;
        for (const auto &result : results)
            text += result.text;
        EXPECT_FALSE(text.trimmed().isEmpty());
    }
}

TEST(WhisperRecognizer, ATruncatedComponentIsRefusedWithoutReachingWhisperCpp)
{
    QTemporaryDir root;
    const QString folder = test::layOutTinyModel(root.path());
    // 20 bytes: whisper.cpp itself aborts the process on a front end cut this short.
    test::truncateFile(QDir(folder).filePath(ModelLayout::melSpectrogramName), 20);
    EXPECT_THROW(create(folder), ModelLayoutError);

    // A second layout in its own subfolder keeps it apart from the first, already broken copy.
    const QString second = test::layOutTinyModel(root.path(), QStringLiteral("second"));
    const QString decoder = QDir(second).filePath(ModelLayout::textDecoderName);
    // Halving the text decoder must be refused at load with the incomplete-or-damaged message;
    // catching the Error base accepts whichever subclass carries it.
    test::truncateFile(decoder, QFileInfo(decoder).size() / 2);
    try {
        create(second);
        ADD_FAILURE() << "loaded a truncated model";
    } catch (const Error &error) {
        EXPECT_TRUE(error.errorDescription().startsWith(u"The model files are incomplete or damaged"));
    }
}

TEST(WhisperRecognizer, AnUnknownLanguageFailsBeforeAnyWork)
{
    QTemporaryDir root;
    auto recognizer = create(test::layOutTinyModel(root.path()));
    RecognitionOptions options;
    options.language = QStringLiteral("xx");
    // The code "xx" is rejected when the transcription is awaited, with the same
    // WhisperRecognizerError that fullParams throws.
    EXPECT_THROW(test::await(recognizer->transcribe(test::speechM4a(), options)), WhisperRecognizerError);
}

TEST(WhisperRecognizer, AnUnreadableRecordingFailsWithTheDecodersError)
{
    QTemporaryDir root;
    auto recognizer = create(test::layOutTinyModel(root.path()));
    // A path that does not exist in the temporary folder, with default options, must fail with an
    // Error rather than an empty result.
    EXPECT_THROW(test::await(recognizer->transcribe(root.filePath(QStringLiteral("missing.m4a")), {})),
                 Error);
}
