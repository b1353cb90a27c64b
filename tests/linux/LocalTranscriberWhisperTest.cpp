// LocalTranscriber over real whisper.cpp: the random-weight tiny model on real decoded speech.

#include "engine/LocalTranscriber.h"

#include "linux/WhisperRecognizer.h"

#include "support/TestSupport.h"
#include "support/WhisperFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendle;

TEST(LocalTranscriberWithWhisper, TranscribesARecordingEndToEnd)
{
    QTemporaryDir root;
    SpeechRecognizerConfig config;
    config.modelName = QStringLiteral("openai_whisper-tiny");
    config.modelFolder = test::layOutTinyModel(root.path());
    config.load = true;
    auto recognizer = test::await(WhisperRecognizerFactory().create(config));

    // One run with "en" given and one with no language; only non-empty, already trimmed text is
    // required, not particular words.
    for (const std::optional<QString> &language :
         {std::optional<QString>(QStringLiteral("en")), std::optional<QString>()}) {
        LocalTranscriber transcriber(recognizer, language);
        const QString text = test::await(transcriber.transcribe(QUrl::fromLocalFile(test::speechM4a())));
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(text, text.trimmed());
    }

    // The same shared recognizer must reject an unaccepted language code by failing the awaited
    // task with WhisperRecognizerError.
    LocalTranscriber unknown(recognizer, QStringLiteral("xx"));
    EXPECT_THROW(test::await(unknown.transcribe(QUrl::fromLocalFile(test::speechM4a()))),
                 WhisperRecognizerError);
}
