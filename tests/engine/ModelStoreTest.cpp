/*
 * Tests the manager's view of the models folder on disk: where the root lies, how the startup scan
 * picks complete variant folders and turns them into per-size states, and how refresh,
 * clearFailure and cancelDownload change those states. The scan runs when the manager is built, so
 * each test writes its folders with place() before start(). Downloads are scripted by enqueueing a
 * fake repository behaviour before each download call, and progress is driven by moving the
 * fixture's virtual clock. The captured log shows what the scan reported.
 */
#include "ModelManagerFixture.h"

#include "support/ScopedEnvironment.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace wendle;
using namespace wendle::test;

using StateTable = ModelManager::StateTable;
using FolderTable = ModelManager::FolderTable;

TEST(ModelsRoot, LiesInTheUserDataFolder)
{
    // The program's rule, which the tests' test mode replaces; the data folder named here is a
    // temporary one.
    QStandardPaths::setTestModeEnabled(false);
    // The guard turns test mode back on at every exit from this test, so later tests in the
    // process keep their test paths.
    const auto testMode = qScopeGuard([] { QStandardPaths::setTestModeEnabled(true); });
    QTemporaryDir data;
    // With the data home pointed at a temporary folder, the expected root is that folder plus
    // "/Wendle/WhisperModels".
    ScopedEnvironment dataHome("XDG_DATA_HOME", QFile::encodeName(data.path()));
    EXPECT_EQ(ModelManager::modelsRoot(), data.path() + u"/Wendle/WhisperModels"_s);
}

TEST_F(ModelManagerTest, FirstLaunchCreatesTheRootAndEverySizeIsNotDownloaded)
{
    // The root must be absent first, so the test shows that start() creates it rather than finding
    // it.
    ASSERT_FALSE(QFileInfo::exists(root()));
    start();
    EXPECT_TRUE(QFileInfo(root()).isDir());
    EXPECT_EQ(manager->states(),
              (StateTable{{tiny, State::notDownloaded()},
                          {base, State::notDownloaded()},
                          {small, State::notDownloaded()}}));
    EXPECT_TRUE(manager->tasks().empty());
    EXPECT_FALSE(manager->loadedModel());
    // A scan that finds nothing logs nothing.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ModelManagerTest, ScanRecordsOnlyExactlyNamedVisibleCompleteFolders)
{
    // Only this folder passes every rule: exact name, no hidden directory on its path, and all
    // components present and non-empty. Each of the next five breaks exactly one rule.
    const QString tinyFolder = place(u"models/argmax/openai_whisper-tiny"_s);
    place(u".cache/openai_whisper-small"_s); // inside a hidden directory
    place(u"models/x/OpenAI_Whisper-base"_s); // letter case
    place(u"models/y/openai_whisper-base "_s); // trailing blank
    place(u"models/z/openai_whisper-base"_s, // no MelSpectrogram.mlmodelc
          {u"AudioEncoder.mlmodelc"_s, u"TextDecoder.mlmodelc"_s});
    // The third argument lists components that are written empty, and an empty component counts as
    // missing.
    place(u"models/w/openai_whisper-small"_s, ModelManager::componentNames(), // a truncated one
          {u"TextDecoder.mlmodelc"_s});

    start();

    EXPECT_EQ(manager->downloadedFolders(), (FolderTable{{tiny, tinyFolder}}));
    EXPECT_EQ(manager->states(),
              (StateTable{
                  {tiny, State::ready()}, {base, State::notDownloaded()}, {small, State::notDownloaded()}}));
    EXPECT_EQ(log.lines(), QStringList{u"scan found tiny at "_s + tinyFolder});
}

TEST_F(ModelManagerTest, ComponentsMayBeDirectoriesHoldingData)
{
    const QString baseFolder = QDir(root()).filePath(u"openai_whisper-base"_s);
    // Each component here is a directory holding one file, which the scan accepts as present.
    for (const QString &component : ModelManager::componentNames())
        FakeModelRepository::writeVariantFolder(QDir(baseFolder).filePath(component), {u"weights.bin"_s});
    // A directory component without any bytes in it is as good as missing.
    const QString smallFolder = QDir(root()).filePath(u"openai_whisper-small"_s);
    FakeModelRepository::writeVariantFolder(smallFolder,
                                            {u"AudioEncoder.mlmodelc"_s, u"TextDecoder.mlmodelc"_s});
    // This empty directory lets the folder pass isValidModelFolder, yet emptyComponents still
    // names it, so the scan leaves small out.
    QDir(smallFolder).mkdir(u"MelSpectrogram.mlmodelc"_s);

    start();

    EXPECT_EQ(manager->downloadedFolders(), (FolderTable{{base, baseFolder}}));
    EXPECT_TRUE(ModelManager::isValidModelFolder(smallFolder));
    EXPECT_EQ(ModelManager::emptyComponents(smallFolder), QStringList{u"MelSpectrogram.mlmodelc"_s});
}

TEST_F(ModelManagerTest, OfTwoFoldersOfOneSizeBothAreLoggedAndTheLastEnumeratedIsRecorded)
{
    const QString shallow = place(u"openai_whisper-tiny"_s);
    const QString deep = place(u"a/b/c/openai_whisper-tiny"_s);
    start();
    const QStringList found = log.startingWith(u"scan found tiny at "_s);
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(u"scan found tiny at "_s + shallow));
    EXPECT_TRUE(found.contains(u"scan found tiny at "_s + deep));
    // The last folder enumerated is the one recorded, so the test compares against it instead of
    // assuming an order between deep and shallow.
    EXPECT_EQ(u"scan found tiny at "_s + manager->downloadedFolders().at(tiny), found.last());
}

TEST_F(ModelManagerTest, RefreshResetsEverySizeButADownloadingOne)
{
    start();
    // hangAfter reports 0.4 after 100 ms of virtual time and then never finishes, so base is still
    // downloading when refresh runs.
    repository->enqueue(FakeModelRepository::hangAfter({{100ms, 0.4}}));
    manager->download(base);
    clock.advance(100ms);
    ASSERT_EQ(manager->state(base), State::downloading(0.4));

    // failingWith ends the small download as failed right away, without moving the clock.
    repository->enqueue(FakeModelRepository::failingWith(u"The download failed."_s));
    manager->download(small);
    ASSERT_EQ(manager->state(small).stateCase(), State::Case::failed);

    const QString tinyFolder = place(u"openai_whisper-tiny"_s);
    // Refresh rescans the folder: tiny becomes ready from its new folder, small's failure goes
    // back to notDownloaded, and base keeps its progress and its task.
    manager->refresh();

    EXPECT_EQ(manager->states(),
              (StateTable{
                  {tiny, State::ready()}, {base, State::downloading(0.4)}, {small, State::notDownloaded()}}));
    EXPECT_TRUE(manager->tasks().contains(base));

    // The scan never forgets a folder: one removed on disk still rests at ready.
    QDir(tinyFolder).removeRecursively();
    manager->refresh();
    EXPECT_EQ(manager->state(tiny), State::ready());
}

TEST_F(ModelManagerTest, ClearFailureActsOnlyOnAFailedSize)
{
    place(u"openai_whisper-base"_s);
    start();
    repository->enqueue(FakeModelRepository::failingWith(u"The download failed."_s));
    manager->download(tiny);
    // An empty progress script leaves small downloading at 0.
    repository->enqueue(FakeModelRepository::hangAfter({}));
    manager->download(small);
    ASSERT_EQ(manager->state(tiny), State::failed(u"The download failed."_s));
    ASSERT_EQ(manager->state(small), State::downloading(0));

    int notifications = 0;
    auto subscription = manager->subscribeStates([&] { ++notifications; });
    manager->clearFailure(base);
    manager->clearFailure(small);
    // clearFailure leaves a ready size and a downloading size untouched, and sends no notification
    // for either.
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(manager->state(base), State::ready());
    EXPECT_EQ(manager->state(small), State::downloading(0));

    manager->clearFailure(tiny);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(manager->state(tiny), State::notDownloaded());
}

TEST_F(ModelManagerTest, CancelWithoutATaskStillRestsTheSize)
{
    start();
    repository->enqueue(FakeModelRepository::failingWith(u"The download failed."_s));
    manager->download(tiny);
    ASSERT_EQ(manager->state(tiny).stateCase(), State::Case::failed);
    ASSERT_TRUE(manager->tasks().empty());

    // The failed download left no task behind, yet cancel still moves tiny back to notDownloaded.
    manager->cancelDownload(tiny);
    EXPECT_EQ(manager->state(tiny), State::notDownloaded());
}
