/*
 * Tests how the model manager loads recognizers for sizes already on disk, using the shared
 * fixture's fake factory and log capture. One recognizer is cached and handed out again, and
 * loading another size replaces it. A failed load keeps the cached one, and sizes with a missing
 * folder or an empty component are refused before the factory is called. Loading never writes the
 * sizes' states.
 */
#include "ModelManagerFixture.h"

#include <QFile>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace wendle;
using namespace wendle::test;

using Case = LocalTranscriberError::Case;

TEST_F(ModelManagerTest, TheCacheKeepsOneRecognizer)
{
    place(u"openai_whisper-tiny"_s);
    const QString baseFolder = place(u"openai_whisper-base"_s);
    start();

    // test::await runs each request to its end. Two requests for base give the same pointer from
    // one factory call.
    auto first = test::await(manager->recognizer(base));
    auto again = test::await(manager->recognizer(base));
    EXPECT_EQ(first, again);
    EXPECT_EQ(factory->createCalls(), 1);
    EXPECT_EQ(manager->loadedModel(), std::optional(base));
    EXPECT_EQ(manager->loadedRecognizer(), first);
    const SpeechRecognizerConfig &config = factory->configs().front();
    EXPECT_EQ(config.modelName, u"openai_whisper-base"_s);
    EXPECT_EQ(config.modelFolder, baseFolder);
    // A load asks to load only, with no prewarm and no download.
    EXPECT_TRUE(config.load);
    EXPECT_FALSE(config.prewarm.has_value());
    EXPECT_FALSE(config.download);
    EXPECT_EQ(log.startingWith(u"load "_s),
              (QStringList{u"load begin base folder="_s + baseFolder, u"load done base in 0.00s"_s}));

    // Another size replaces the cache, which lets go of the earlier recognizer.
    std::weak_ptr<SpeechRecognizer> earlier = first;
    // Dropping the test's references leaves the cache as the only owner, so the expired weak
    // pointer shows the cache let go.
    first.reset();
    again.reset();
    auto other = test::await(manager->recognizer(tiny));
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(manager->loadedModel(), std::optional(tiny));
    EXPECT_TRUE(earlier.expired());
    // Two loads in all: base, then tiny.
    EXPECT_EQ(factory->loadCalls(), 2);
    // Loading never touches the states.
    EXPECT_EQ(manager->state(tiny), State::ready());
}

TEST_F(ModelManagerTest, AFailedLoadOfOneSizeLeavesTheLoadedOne)
{
    place(u"openai_whisper-base"_s);
    place(u"openai_whisper-small"_s);
    start();
    const auto loaded = test::await(manager->recognizer(base));
    // Only the next creation fails, which is small's.
    factory->failNext(u"Tensor 'encoder.conv1.weight' has the wrong size."_s);

    const auto failure = loadFailure(small);

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::modelLoadFailed);
    EXPECT_EQ(failure->loadFailureDescription(), u"Tensor 'encoder.conv1.weight' has the wrong size."_s);
    // The failed load leaves the cached base recognizer and small's ready state as they were.
    EXPECT_EQ(manager->loadedModel(), std::optional(base));
    EXPECT_EQ(manager->loadedRecognizer(), loaded);
    EXPECT_EQ(manager->state(small), State::ready());
    EXPECT_EQ(log.startingWith(u"load failed"_s),
              QStringList{u"load failed small: Tensor 'encoder.conv1.weight' has the wrong size."_s});
}

TEST_F(ModelManagerTest, NothingUsableRecordedIsNotReady)
{
    const QString baseFolder = place(u"openai_whisper-base"_s);
    const QString smallFolder = place(u"openai_whisper-small"_s);
    start();
    (void)test::await(manager->recognizer(small));
    const int loads = factory->createCalls();
    QDir(baseFolder).removeRecursively();
    QDir(smallFolder).removeRecursively();

    // tiny was never placed and base's folder is gone, so both are refused with no call to the
    // factory.
    for (LocalWhisperModel size : {tiny, base}) {
        SCOPED_TRACE(rawValue(size).toStdString());
        const auto failure = loadFailure(size);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->errorCase(), Case::modelNotReady);
    }
    EXPECT_EQ(factory->createCalls(), loads);
    EXPECT_EQ(manager->state(base), State::ready());
    // The cached size is handed out even though its folder has gone.
    EXPECT_FALSE(loadFailure(small));
    EXPECT_EQ(factory->createCalls(), loads);
}

// A component cut short after the scan never reaches the recognizer, which could abort the
// whole process on it.
TEST_F(ModelManagerTest, ATruncatedComponentIsRefusedBeforeTheRecognizerSeesIt)
{
    const QString baseFolder = place(u"openai_whisper-base"_s);
    const QString smallFolder = place(u"openai_whisper-small"_s);
    start();
    // TextDecoder is cut to zero bytes, and AudioEncoder is replaced by a directory holding only
    // an empty weights folder, which the refusal line also reports as empty.
    QFile::resize(QDir(baseFolder).filePath(u"TextDecoder.mlmodelc"_s), 0);
    const QString encoder = QDir(smallFolder).filePath(u"AudioEncoder.mlmodelc"_s);
    QFile::remove(encoder);
    QDir().mkpath(encoder + u"/weights"_s);

    for (LocalWhisperModel size : {base, small}) {
        SCOPED_TRACE(rawValue(size).toStdString());
        const auto failure = loadFailure(size);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->errorCase(), Case::modelNotReady);
    }
    // Neither size reached the factory, and nothing was cached.
    EXPECT_EQ(factory->createCalls(), 0);
    EXPECT_FALSE(manager->loadedModel());
    EXPECT_EQ(log.startingWith(u"load refused"_s),
              (QStringList{u"load refused base: empty TextDecoder.mlmodelc"_s,
                           u"load refused small: empty AudioEncoder.mlmodelc"_s}));
}
