#pragma once

#include "core/Clock.h"
#include "core/Task.h"
#include "engine/Transcriber.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <vector>

namespace wendle::test {

// A scripted engine: every transcriber it makes answers with `text`, or throws `failure`,
// after `delay` of (virtual) time, and records the files it was given.
struct FakeEngine {
    QString text = QStringLiteral("hello world");
    std::exception_ptr failure;
    std::chrono::milliseconds delay{0};
    std::vector<QUrl> files;

    template <typename E>
    void failWith(E error)
    {
        failure = std::make_exception_ptr(std::move(error));
    }

    std::unique_ptr<Transcriber> make();
};

class FakeTranscriber final : public Transcriber {
public:
    explicit FakeTranscriber(FakeEngine &engine)
        : engine_(engine)
    {}

    QCoro::Task<QString> transcribe(QUrl audioFile, CancellationToken token) override
    {
        FakeEngine &engine = engine_;
        engine.files.push_back(audioFile);
        // The engine may have gone once the sleep ends with a cancellation: the sleep throws
        // before it is touched again.
        if (engine.delay.count() > 0) {
            // Named (GCC 12, see Task.h).
            auto sleeping = wendle::sleep(engine.delay, std::move(token));
            co_await std::move(sleeping);
        }
        if (engine.failure)
            std::rethrow_exception(engine.failure);
        // A copy: QCoro moves out of whatever co_return names.
        co_return QString(engine.text);
    }

private:
    FakeEngine &engine_;
};

inline std::unique_ptr<Transcriber> FakeEngine::make()
{
    return std::make_unique<FakeTranscriber>(*this);
}

} // namespace wendle::test
