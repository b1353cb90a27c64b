#include "HubModelRepository.h"

#include "ModelLayout.h"
#include "core/Logging.h"
#include "core/Task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <simdjson.h>

#include <limits>

namespace wendle {

const QString HubModelRepository::standardEndpoint = QStringLiteral("https://huggingface.co");
const QString HubModelRepository::standardRepository = QStringLiteral("ggerganov/whisper.cpp");

namespace {

const QString variantPrefix = QStringLiteral("openai_whisper-");

// Variant and repository become path components below the models root and parts of URLs, so
// only plain names pass ("..", slashes in a name or query characters would escape either).
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return plain.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

QString hubFileName(const QString &variant)
{
    if (!variant.startsWith(variantPrefix) || !isPlainName(variant))
        throw ModelHubError(QStringLiteral("Unknown model variant \"%1\".").arg(variant));
    return QStringLiteral("ggml-%1.bin").arg(variant.mid(variantPrefix.size()));
}

void checkRepository(const QString &repository)
{
    const QStringList parts = repository.split(u'/');
    if (parts.size() != 2 || !isPlainName(parts[0]) || !isPlainName(parts[1]))
        throw ModelHubError(QStringLiteral("Invalid model repository \"%1\".").arg(repository));
}

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ModelHubError(
            QStringLiteral("Could not read the downloaded model: %1").arg(file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw ModelHubError(
            QStringLiteral("Could not read the downloaded model: %1").arg(file.errorString()));
    return hash.result().toHex();
}

} // namespace

HubModelRepository::HubModelRepository(HttpClient &http, QString endpoint, QString repository)
    : http_(http)
    , endpoint_(std::move(endpoint))
    , repository_(std::move(repository))
{}

std::optional<HubModelRepository::FileEntry> HubModelRepository::findInListing(const QByteArray &json,
                                                                               const QString &fileName)
{
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(json.constData(), std::size_t(json.size()));
    simdjson::dom::array entries;
    if (parser.parse(padded).get_array().get(entries) != simdjson::SUCCESS)
        throw ModelHubError(QStringLiteral("The model hub sent a file list that could not be read."));
    const std::string wanted = fileName.toStdString();
    for (simdjson::dom::element entry : entries) {
        std::string_view path;
        if (entry["path"].get_string().get(path) != simdjson::SUCCESS || path != wanted)
            continue;
        // Large files live in LFS, whose object id is the SHA-256 of the content; the plain
        // "oid" is a git blob hash and cannot verify the file.
        std::string_view oid;
        uint64_t size = 0;
        if (entry["lfs"]["oid"].get_string().get(oid) != simdjson::SUCCESS
            || entry["lfs"]["size"].get_uint64().get(size) != simdjson::SUCCESS)
            return std::nullopt;
        const QByteArray sha = QByteArray(oid.data(), qsizetype(oid.size())).toLower();
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        if (!hex.match(QString::fromLatin1(sha)).hasMatch() || size == 0
            || size > uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return FileEntry{qint64(size), sha};
    }
    return std::nullopt;
}

QCoro::Task<QString> HubModelRepository::download(ModelDownloadRequest request, CancellationToken token)
{
    const QString fileName = hubFileName(request.variant);
    const QString repository = request.repository.isEmpty() ? repository_ : request.repository;
    checkRepository(repository);
    const QString endpoint = (request.endpoint.isEmpty() ? endpoint_ : request.endpoint);
    const QString base = endpoint.endsWith(u'/') ? endpoint.chopped(1) : endpoint;
    // The models run on this computer: they come over https, or from a server on it.
    if (!isServiceAddress(QUrl(base, QUrl::StrictMode)))
        throw ModelHubError(
            QStringLiteral("The model hub address is not usable: it must be an https address, or "
                           "http on this computer (WENDLE_MODEL_HUB_URL)."));
    auto report = [&request](double fraction) {
        if (request.progress)
            request.progress(fraction);
    };

    HttpRequest listing;
    listing.url = QUrl(QStringLiteral("%1/api/models/%2/tree/main").arg(base, repository));
    listing.followRedirects = true;
    // Awaited tasks are named (GCC 12, see Task.h).
    auto sending = http_.send(listing, token);
    const HttpResponse listed = co_await std::move(sending);
    token.checkCancelled();
    if (listed.status != 200)
        throw ModelHubError(
            QStringLiteral("The model hub answered the file list with status %1.").arg(listed.status));
    const std::optional<FileEntry> expected = findInListing(listed.body, fileName);
    if (!expected)
        throw ModelHubError(
            QStringLiteral("The model hub lists no verifiable %1 in %2.").arg(fileName, repository));
    if (expected->size > largestModelSize)
        throw ModelHubError(
            QStringLiteral("The model hub lists %1 bytes for %2, more than any Whisper model has.")
                .arg(expected->size)
                .arg(fileName));

    const QDir repositoryDir(QDir(request.downloadBase).filePath(QStringLiteral("models/") + repository));
    if (!repositoryDir.mkpath(QStringLiteral(".")))
        throw ModelHubError(QStringLiteral("Could not create %1.").arg(repositoryDir.path()));
    // Hidden, so the models scan never mistakes it for a model. One per attempt: a cancelled
    // attempt cannot be stopped while it hashes, and it then deletes its file; a shared name
    // would delete the file of the attempt that replaced it.
    const QString partial = repositoryDir.filePath(
        QStringLiteral(".%1.%2.partial").arg(fileName, QUuid::createUuid().toString(QUuid::Id128)));
    const QString folder = repositoryDir.filePath(request.variant);

    try {
        {
            QFile sink(partial);
            if (!sink.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw ModelHubError(
                    QStringLiteral("Could not write %1: %2").arg(partial, sink.errorString()));
            HttpRequest fetch;
            fetch.url = QUrl(QStringLiteral("%1/%2/resolve/main/%3").arg(base, repository, fileName));
            // The file itself is served from a CDN on another host; no credentials are sent.
            fetch.followRedirects = true;
            report(0.0);
            const qint64 total = expected->size;
            HttpProgress progress = [&report, total](qint64 received, qint64) {
                // Capped below 1: verification and lay-out are still to come.
                report(std::min(0.99, double(received) / double(total)));
            };
            // A file that goes on past its listed size is no such model, and would fill the disk.
            fetch.maxAnswerSize = expected->size;
            HttpResponse fetched;
            try {
                auto fetching = http_.download(fetch, &sink, std::move(progress), token);
                fetched = co_await std::move(fetching);
            } catch (const AnswerTooLargeError &) {
                throw ModelHubError(
                    QStringLiteral("The model hub sent more than the %1 bytes it lists for %2.")
                        .arg(expected->size)
                        .arg(fileName));
            }
            token.checkCancelled();
            if (fetched.status != 200)
                throw ModelHubError(QStringLiteral("The model hub answered the download with status %1.")
                                        .arg(fetched.status));
            if (!sink.flush())
                throw ModelHubError(
                    QStringLiteral("Could not write %1: %2").arg(partial, sink.errorString()));
        }
        const qint64 got = QFileInfo(partial).size();
        if (got != expected->size)
            throw ModelHubError(QStringLiteral("The downloaded model has %1 bytes instead of %2.")
                                    .arg(got)
                                    .arg(expected->size));

        auto hashing = runOffMainThread([partial] { return sha256Of(partial); });
        const QByteArray sha = co_await std::move(hashing);
        token.checkCancelled();
        if (sha != expected->sha256)
            throw ModelHubError(QStringLiteral("The downloaded model does not match its checksum."));

        auto layingOut = runOffMainThread([partial, folder] { ModelLayout::layOut(partial, folder); });
        co_await std::move(layingOut);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    QFile::remove(partial);
    qCInfo(lcModels, "hub: %s verified and laid out", qUtf8Printable(fileName));
    report(1.0);
    token.checkCancelled();
    co_return folder;
}

} // namespace wendle
