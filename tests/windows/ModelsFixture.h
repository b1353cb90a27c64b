#pragma once

#include "engine/ModelManager.h"
#include "support/FakeClock.h"
#include "support/FakeModelRepository.h"
#include "support/FakeSpeechRecognizerFactory.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace wendle::test {

// A model manager on a private models root with a scripted hub and recognizer in virtual time,
// standing in for the shared one while it lives.
class ScopedModelManager {
public:
    ScopedModelManager()
    {
        manager = std::make_unique<ModelManager>(repository, factory, root());
        override_.emplace(*manager);
    }
    ~ScopedModelManager()
    {
        override_.reset();
        manager.reset();
        drainEvents();
    }
    ScopedModelManager(const ScopedModelManager &) = delete;
    ScopedModelManager &operator=(const ScopedModelManager &) = delete;

    QString root() const { return folder_.filePath(QStringLiteral("WhisperModels")); }
    // A downloaded model on disk, found by the next rescan.
    void placeOnDisk(LocalWhisperModel size) const
    {
        FakeModelRepository::writeVariantFolder(
            FakeModelRepository::folderFor(root(), ModelManager::variantName(size)));
    }

    FakeClock clock;
    std::shared_ptr<FakeModelRepository> repository = std::make_shared<FakeModelRepository>();
    std::shared_ptr<FakeSpeechRecognizerFactory> factory = std::make_shared<FakeSpeechRecognizerFactory>();

private:
    QTemporaryDir folder_;

public:
    std::unique_ptr<ModelManager> manager;

private:
    std::optional<Shared<ModelManager>::Override> override_;
};

} // namespace wendle::test
