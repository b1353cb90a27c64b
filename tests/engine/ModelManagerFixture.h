#pragma once

#include "core/Logging.h"
#include "engine/LocalTranscriberError.h"
#include "engine/ModelManager.h"
#include "support/FakeClock.h"
#include "support/FakeModelRepository.h"
#include "support/FakeSpeechRecognizerFactory.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace wendle {

inline void PrintTo(const ModelManager::State &state, std::ostream *os)
{
    static const char *const names[] = {"downloading", "failed", "notDownloaded", "preparing", "ready"};
    *os << names[int(state.stateCase())];
    if (state.isDownloading())
        *os << "(" << state.progress() << ")";
    if (state.stateCase() == ModelManager::State::Case::failed)
        *os << "(\"" << state.message().toStdString() << "\")";
}

} // namespace wendle

namespace wendle::test {

// A manager on a private models root, with fake recognizer services and virtual time.
class ModelManagerTest : public ::testing::Test {
protected:
    using State = ModelManager::State;
    static constexpr LocalWhisperModel tiny = LocalWhisperModel::tiny;
    static constexpr LocalWhisperModel base = LocalWhisperModel::base;
    static constexpr LocalWhisperModel small = LocalWhisperModel::small;

    ~ModelManagerTest() override
    {
        // Let the cancelled downloads of the manager end while the fakes and the clock live.
        manager.reset();
        drainEvents();
    }

    QString root() const { return folder_.filePath(QStringLiteral("WhisperModels")); }

    void start() { manager = std::make_unique<ModelManager>(repository, factory, root()); }

    // Writes a variant folder at the path below the models root and returns its path.
    QString place(const QString &relative, const QStringList &components = ModelManager::componentNames(),
                  const QStringList &empty = {}) const
    {
        const QString path = QDir(root()).filePath(relative);
        FakeModelRepository::writeVariantFolder(path, components, empty);
        return path;
    }

    QString downloadedFolder(LocalWhisperModel size) const
    {
        return FakeModelRepository::folderFor(root(), ModelManager::variantName(size));
    }

    // Runs the recognizer request and returns its on-device failure, if it failed so.
    std::optional<LocalTranscriberError> loadFailure(LocalWhisperModel size)
    {
        try {
            (void)test::await(manager->recognizer(size));
        } catch (const LocalTranscriberError &error) {
            return error;
        }
        return std::nullopt;
    }

    FakeClock clock;
    LogCapture log{lcModels()};
    std::shared_ptr<FakeModelRepository> repository = std::make_shared<FakeModelRepository>();
    std::shared_ptr<FakeSpeechRecognizerFactory> factory = std::make_shared<FakeSpeechRecognizerFactory>();
    std::unique_ptr<ModelManager> manager;

private:
    QTemporaryDir folder_;
};

} // namespace wendle::test
