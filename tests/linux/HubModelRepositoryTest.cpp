#include "linux/HubModelRepository.h"

#include "linux/ModelLayout.h"

#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "support/WhisperFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace wendle;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::LocalHttpServer;
using test::ScriptedReply;

namespace {

const QByteArray listingPath = "/api/models/ggerganov/whisper.cpp/tree/main";
const QByteArray filePath = "/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin";

QByteArray listing(qint64 size, const QByteArray &sha256, const QByteArray &name = "ggml-tiny.bin")
{
    return QStringLiteral(R"([{"type":"file","oid":"1f2e","size":1234,"path":"README.md"},)"
                          R"({"type":"file","oid":"b3c4","size":%1,"path":"%2",)"
                          R"("lfs":{"oid":"%3","size":%1,"pointerSize":134}}])")
        .arg(size)
        .arg(QString::fromLatin1(name), QString::fromLatin1(sha256))
        .toUtf8();
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

const QByteArray &tinyModel()
{
    static const QByteArray bytes = [] {
        QFile file(test::tinyModelFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

// Every file and folder below root, hidden ones included.
QStringList everythingBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

struct Progress {
    std::mutex mutex;
    std::vector<double> fractions;
    void operator()(double f)
    {
        std::lock_guard lock(mutex);
        fractions.push_back(f);
    }
};

class HubTest : public ::testing::Test {
protected:
    ModelDownloadRequest request(const QString &variant = QStringLiteral("openai_whisper-tiny"))
    {
        ModelDownloadRequest r;
        r.variant = variant;
        r.downloadBase = base.path();
        r.repository = repository.defaultRepository();
        r.endpoint = repository.defaultEndpoint();
        r.progress = [this](double f) { progress(f); };
        return r;
    }

    // Downloads the tiny model from a hub of the case's own into root: the error the download
    // ends with, or null when it succeeded.
    ErrorPtr downloadFailure(LocalHttpServer &hub, const QTemporaryDir &root)
    {
        HubModelRepository client(HttpClient::shared(), hub.baseUrl().toString());
        ModelDownloadRequest r = request();
        r.downloadBase = root.path();
        r.endpoint = client.defaultEndpoint();
        try {
            test::await(client.download(r, {}));
            return nullptr;
        } catch (...) {
            return currentError();
        }
    }

    LocalHttpServer server;
    HubModelRepository repository{HttpClient::shared(), server.baseUrl().toString()};
    QTemporaryDir base;
    Progress progress;
};

} // namespace

TEST_F(HubTest, DownloadsVerifiesAndLaysOutTheVariantFolder)
{
    ASSERT_FALSE(tinyModel().isEmpty());
    server.route("GET", listingPath,
                 ScriptedReply::json(200, listing(tinyModel().size(), sha256(tinyModel()))));
    server.route("GET", filePath, ScriptedReply::with(200, tinyModel()));

    const QString folder = test::await(repository.download(request(), {}));

    EXPECT_EQ(folder,
              QDir(base.path()).filePath(QStringLiteral("models/ggerganov/whisper.cpp/openai_whisper-tiny")));
    EXPECT_EQ(ModelLayout::checkedComponents(folder).size(), 3);
    // No partial file or staging folder is left behind.
    EXPECT_EQ(everythingBelow(QDir(base.path()).filePath(QStringLiteral("models/ggerganov/whisper.cpp"))),
              (QStringList{QStringLiteral("openai_whisper-tiny"),
                           QStringLiteral("openai_whisper-tiny/AudioEncoder.mlmodelc"),
                           QStringLiteral("openai_whisper-tiny/MelSpectrogram.mlmodelc"),
                           QStringLiteral("openai_whisper-tiny/TextDecoder.mlmodelc")}));
    ASSERT_GE(progress.fractions.size(), 2u);
    EXPECT_EQ(progress.fractions.front(), 0.0);
    EXPECT_EQ(progress.fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));
}

TEST_F(HubTest, WhatDoesNotVerifyIsDeletedAndNeverLaidOut)
{
    const QByteArray body(64 * 1024, 'm');
    QByteArray flipped = body;
    flipped[1000] = 'x';
    struct Case {
        const char *name;
        ScriptedReply listed;
        ScriptedReply file;
    };
    const std::vector<Case> cases = {
        {"corrupt file: bad hash", ScriptedReply::json(200, listing(body.size(), sha256(body))),
         ScriptedReply::with(200, flipped)},
        {"short file", ScriptedReply::json(200, listing(body.size() + 10, sha256(body))),
         ScriptedReply::with(200, body)},
        {"dropped connection", ScriptedReply::json(200, listing(body.size(), sha256(body))),
         ScriptedReply::dropMidBody(200, body, 1000)},
        {"file not found", ScriptedReply::json(200, listing(body.size(), sha256(body))),
         ScriptedReply::with(404, "nope")},
        {"hash verifies but it is no model", ScriptedReply::json(200, listing(body.size(), sha256(body))),
         ScriptedReply::with(200, body)},
        {"listing without the file",
         ScriptedReply::json(200, listing(body.size(), sha256(body), "ggml-base.bin")),
         ScriptedReply::with(200, body)},
        {"listing without a SHA-256", ScriptedReply::json(200, listing(body.size(), "abc")),
         ScriptedReply::with(200, body)},
        {"listing not JSON", ScriptedReply::json(200, "<html>"), ScriptedReply::with(200, body)},
        {"listing refused", ScriptedReply::json(500, "{}"), ScriptedReply::with(200, body)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        LocalHttpServer hub;
        hub.route("GET", listingPath, c.listed);
        hub.route("GET", filePath, c.file);
        const ErrorPtr error = downloadFailure(hub, root);
        if (!error)
            ADD_FAILURE() << "download succeeded";
        else if (errorAs<CancellationError>(error))
            ADD_FAILURE() << "reported as a cancellation";
        else
            EXPECT_FALSE(error->errorDescription().isEmpty());
        for (const QString &entry : everythingBelow(root.path()))
            EXPECT_FALSE(entry.endsWith(u".mlmodelc") || entry.endsWith(u".partial")
                         || entry.contains(u"openai_whisper"))
                << qPrintable(entry);
    }
}

TEST_F(HubTest, ASlowDownloadEndsWithACancellationAndLeavesNothing)
{
    const QByteArray body(256 * 1024, 'm');
    server.route("GET", listingPath, ScriptedReply::json(200, listing(body.size(), sha256(body))));
    server.route("GET", filePath, ScriptedReply::slowBody(200, body, 4096, 20ms));

    std::atomic<bool> started = false;
    ModelDownloadRequest r = request();
    r.progress = [&started](double f) { started = started || f > 0.0; };
    std::exception_ptr failure;
    bool done = false;
    TaskHandle handle = spawnTask([&, r](CancellationToken token) -> QCoro::Task<void> {
        try {
            auto work = repository.download(r, token);
            co_await std::move(work);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    ASSERT_TRUE(test::spinUntil([&] { return started.load(); }));
    handle.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_THROW(std::rethrow_exception(failure), CancellationError);
    EXPECT_EQ(everythingBelow(QDir(base.path()).filePath(QStringLiteral("models/ggerganov/whisper.cpp"))),
              QStringList());
}

TEST_F(HubTest, ADownloadStartedWhileACancelledOneStillVerifiesIsUntouchedByIt)
{
    // Hashing cannot be interrupted. The worker pool is held, so the first attempt is still
    // verifying when it is cancelled and the second starts, and finishes only once the second
    // is writing its file.
    const QByteArray &model = tinyModel();
    ASSERT_FALSE(model.isEmpty());
    server.route("GET", listingPath, ScriptedReply::json(200, listing(model.size(), sha256(model))));
    int fetches = 0;
    server.route("GET", filePath, [&](const test::RecordedRequest &) {
        return ++fetches == 1 ? ScriptedReply::with(200, model)
                              : ScriptedReply::slowBody(200, model, model.size() / 8 + 1, 30ms);
    });
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    QFuture<void> holder = QtConcurrent::run([&gate] { gate.acquire(); });
    auto releasePool = qScopeGuard([&] {
        gate.release();
        holder.waitForFinished();
        pool.setMaxThreadCount(threads);
    });

    const QString repositoryDir = QDir(base.path()).filePath(QStringLiteral("models/ggerganov/whisper.cpp"));
    auto partials = [&] {
        return everythingBelow(repositoryDir).filter(QRegularExpression(QStringLiteral("\\.partial$")));
    };
    TaskHandle first = spawnTask([&](CancellationToken token) -> QCoro::Task<void> {
        auto work = repository.download(request(), token);
        co_await std::move(work);
    });
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QStringList files = partials();
            return files.size() == 1
                && QFileInfo(QDir(repositoryDir).filePath(files[0])).size() == model.size();
        },
        60s));
    // The whole file is in: the reply's end is queued behind it, and delivering it hands the
    // file to the held pool for hashing.
    test::drainEvents();
    first.cancel();

    std::optional<QString> folder;
    ErrorPtr error;
    TaskHandle second = spawnTask([&](CancellationToken token) -> QCoro::Task<void> {
        try {
            auto work = repository.download(request(), token);
            folder = co_await std::move(work);
        } catch (...) {
            error = currentError();
        }
    });
    ASSERT_TRUE(server.waitForRequests(4, 20s));
    releasePool.dismiss();
    gate.release();
    ASSERT_TRUE(test::spinUntil([&] { return first.isFinished() && second.isFinished(); }, 60s));
    holder.waitForFinished();
    pool.setMaxThreadCount(threads);

    EXPECT_EQ(error, nullptr) << qPrintable(error->errorDescription());
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(ModelLayout::checkedComponents(*folder).size(), 3);
    EXPECT_EQ(partials(), QStringList());
}

// A file is written only up to the size the hub lists, whether the server announces a larger
// one or just goes on sending, and a size no Whisper model has is refused before the fetch.
TEST_F(HubTest, AFileIsTakenOnlyUpToItsListedSizeAndOnlyAModelsSize)
{
    const QByteArray body(64 * 1024, 'm');
    const QByteArray longer = body + QByteArray(256 * 1024, 'x');
    struct Case {
        const char *name;
        qint64 listedSize;
        ScriptedReply file;
        QString message;
    };
    const QString sentMore = u"The model hub sent more than the 65536 bytes it lists for ggml-tiny.bin."_s;
    const std::vector<Case> cases = {
        {"announced longer", body.size(), ScriptedReply::with(200, longer), sentMore},
        {"longer without a length", body.size(),
         ScriptedReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + longer), sentMore},
        {"listed larger than any model", HubModelRepository::largestModelSize + 1,
         ScriptedReply::with(200, body),
         u"The model hub lists 4294967297 bytes for ggml-tiny.bin, more than any Whisper model has."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        LocalHttpServer hub;
        hub.route("GET", listingPath, ScriptedReply::json(200, listing(c.listedSize, sha256(body))));
        hub.route("GET", filePath, c.file);
        const ErrorPtr error = downloadFailure(hub, root);
        const auto *refusal = errorAs<ModelHubError>(error);
        if (refusal)
            EXPECT_EQ(refusal->errorDescription(), c.message);
        else
            ADD_FAILURE() << (error ? "failed otherwise: " + error->errorDescription().toStdString()
                                    : std::string("download succeeded"));
        EXPECT_EQ(hub.requests().size(), c.listedSize > HubModelRepository::largestModelSize ? 1 : 2);
        for (const QString &entry : everythingBelow(root.path()))
            EXPECT_FALSE(entry.endsWith(u".partial") || entry.contains(u"openai_whisper"))
                << qPrintable(entry);
    }
}

// The hub follows the speech service's rule: the models come over https, or from this computer.
TEST_F(HubTest, AHubAddressOfAnotherKindIsRefusedBeforeAnyRequest)
{
    for (const QString &endpoint : {u"http://models.example.com"_s, u"ftp://127.0.0.1/models"_s,
                                    u"file:///tmp/models"_s, u"https://user:secret@models.example.com"_s,
                                    u"https://models.example.com/?mirror=1"_s, u"models"_s}) {
        SCOPED_TRACE(qPrintable(endpoint));
        HubModelRepository client(HttpClient::shared(), endpoint);
        ModelDownloadRequest r = request();
        r.endpoint = client.defaultEndpoint();
        try {
            test::await(client.download(r, {}));
            ADD_FAILURE() << "download started";
        } catch (const ModelHubError &error) {
            EXPECT_EQ(error.errorDescription(),
                      u"The model hub address is not usable: it must be an https address, or http on this "
                      "computer (WENDLE_MODEL_HUB_URL)."_s);
        }
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HubTest, NamesThatWouldLeaveTheModelsFolderAreRefusedBeforeAnyRequest)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("openai_whisper-../../evil"), QStringLiteral("ggerganov/whisper.cpp")},
        {QStringLiteral("whisper-tiny"), QStringLiteral("ggerganov/whisper.cpp")},
        {QStringLiteral("openai_whisper-tiny"), QStringLiteral("../whisper.cpp")},
        {QStringLiteral("openai_whisper-tiny"), QStringLiteral("a/b/c")},
        {QStringLiteral("openai_whisper-tiny"), QStringLiteral("ggerganov/whisper.cpp?x=1")},
    };
    for (const auto &[variant, repo] : cases) {
        SCOPED_TRACE(qPrintable(variant + u' ' + repo));
        ModelDownloadRequest r = request(variant);
        r.repository = repo;
        EXPECT_THROW(test::await(repository.download(r, {})), ModelHubError);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(repository.defaultEndpoint(), server.baseUrl().toString());
    EXPECT_EQ(HubModelRepository().defaultEndpoint(), QStringLiteral("https://huggingface.co"));
    EXPECT_EQ(HubModelRepository().defaultRepository(), QStringLiteral("ggerganov/whisper.cpp"));
}
