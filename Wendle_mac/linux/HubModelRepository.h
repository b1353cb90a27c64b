#pragma once

#include "core/Error.h"
#include "core/HttpClient.h"
#include "core/SpeechRecognizer.h"

#include <QString>

#include <optional>

namespace wendle {

// A failure of the model hub or of what it sent.
class ModelHubError final : public ErrorBase<ModelHubError> {
public:
    explicit ModelHubError(QString message)
        : message_(std::move(message))
    {}
    QString errorDescription() const override { return message_; }

private:
    QString message_;
};

// The model hub client: a Hugging Face-style HTTP API holding whisper.cpp's ggml models
// ("ggml-<size>.bin"). A download lists the repository's files for the expected size and
// SHA-256, fetches the file into a hidden partial file, verifies both, and only then lays the
// model out as the variant folder downloadBase/models/<repository>/<variant> (ModelLayout).
// An unverified or damaged file is deleted and never becomes a variant; a file that grows past
// its listed size is stopped there. The endpoint follows the speech service's rule
// (isServiceAddress).
class HubModelRepository final : public ModelRepository {
public:
    static const QString standardEndpoint; // "https://huggingface.co"
    static const QString standardRepository; // "ggerganov/whisper.cpp"
    // No Whisper model in whisper.cpp's format is this large (the largest, large-v3, has
    // 3.1 GB; small, the largest Wendle offers, 488 MB): a listing that gives a file more is
    // refused before a byte of it is fetched.
    static constexpr qint64 largestModelSize = qint64(4) << 30;

    explicit HubModelRepository(HttpClient &http = HttpClient::shared(), QString endpoint = standardEndpoint,
                                QString repository = standardRepository);

    QCoro::Task<QString> download(ModelDownloadRequest request, CancellationToken token) override;
    QString defaultEndpoint() const override { return endpoint_; }
    QString defaultRepository() const override { return repository_; }

    struct FileEntry {
        qint64 size = 0;
        QByteArray sha256; // lower-case hex
    };
    // The size and SHA-256 of fileName as the hub's file listing reports them (a JSON array of
    // {"path", "size", "lfs": {"oid", "size"}}); none when the listing lacks the file or a
    // valid SHA-256 for it. Throws ModelHubError for a listing that is not such JSON.
    static std::optional<FileEntry> findInListing(const QByteArray &json, const QString &fileName);

private:
    HttpClient &http_;
    QString endpoint_;
    QString repository_;
};

} // namespace wendle
