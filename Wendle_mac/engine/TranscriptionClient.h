#pragma once

#include "Transcriber.h"

#include "core/HttpClient.h"
#include "core/Task.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace wendle {

// Sends one recording to the OpenAI speech-to-text endpoint and returns the text. Failures:
// TranscriptionError for an answer it cannot use, NetworkError when no answer came,
// CancellationError when the token was cancelled, GenericError for an unreadable file or an
// undecodable 2xx body. It keeps no state between calls and logs nothing.
class TranscriptionClient final : public Transcriber {
public:
    TranscriptionClient(QString apiKey, QString model, std::optional<QString> language,
                        std::optional<QString> prompt);

    QCoro::Task<QString> transcribe(QUrl audioFile, CancellationToken token = {}) override;

    // The largest recording the speech service accepts (its "25 MB" is of the file, in MiB);
    // a larger one is answered with 413 after the whole upload.
    static constexpr qint64 maxFileBytes = 25 * 1024 * 1024;

    static QUrl endpointURL();
    // Opens the connection to the endpoint's host that the next transcription's request will
    // take. Nothing is sent; a host the endpoint refuses is not contacted.
    static void prepareConnection();
    // The transcript in the service's answer; throws what transcribe throws for an answer it
    // cannot use.
    static QString textFromAnswer(const HttpResponse &response);
    static QByteArray makeMultipartBody(const QByteArray &audio, const QString &fileName,
                                        const QString &boundary, const QString &model,
                                        const std::optional<QString> &language,
                                        const std::optional<QString> &prompt);

    const QString &apiKey() const { return apiKey_; }
    const QString &model() const { return model_; }
    const std::optional<QString> &language() const { return language_; }
    const std::optional<QString> &prompt() const { return prompt_; }

private:
    QString apiKey_;
    QString model_;
    std::optional<QString> language_;
    std::optional<QString> prompt_;
};

} // namespace wendle
