// The model hub's file listing: any answer is read without harm, and a file is only ever found
// with a size and a SHA-256 the download can verify.
#include "FuzzInput.h"

#include "linux/HubModelRepository.h"

#include <QRegularExpression>

using namespace wendle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    const QByteArray listing = fuzz::bytesOf(data, size);
    for (const char *name : {"ggml-base.bin", "ggml-tiny.en.bin", "ggml-large-v3.bin"}) {
        try {
            const auto entry = HubModelRepository::findInListing(listing, QString::fromLatin1(name));
            if (entry && (entry->size <= 0 || !sha256.match(QString::fromLatin1(entry->sha256)).hasMatch()))
                fuzz::broken("a listed file cannot be verified");
        } catch (const ModelHubError &) {}
    }
    return 0;
}
