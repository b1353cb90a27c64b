// The model check that stands between a downloaded or damaged file and whisper.cpp. The first
// byte chooses what is read: even, the rest is a ggml file to split into its three components,
// which the component check must then accept; odd, the rest is three components, the first two
// preceded by their 32-bit little-endian lengths. Only ModelLayoutError may come out. The seeds
// are a model of the smallest shapes the check accepts (width 1, one layer a side, 16-bit
// weights; the vocabulary size is fixed), whole, as components, and cut after its front end.
#include "FuzzInput.h"

#include "linux/ModelLayout.h"

#include <QBuffer>

#include <cstring>

using namespace wendle;

namespace {

// A buffer over bytes, opened for reading.
struct Input {
    explicit Input(QByteArray bytes)
        : data(std::move(bytes))
        , buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
    }
    QByteArray data;
    QBuffer buffer;
};

void checkThree(const QByteArray &mel, const QByteArray &encoder, const QByteArray &decoder)
{
    Input a(mel), b(encoder), c(decoder);
    ModelLayout::checkComponents(a.buffer, b.buffer, c.buffer);
}

QByteArray takeSized(QByteArray &rest)
{
    if (rest.size() < 4)
        return {};
    quint32 length;
    std::memcpy(&length, rest.constData(), 4);
    const qsizetype n = std::min(qsizetype(length), rest.size() - 4);
    QByteArray part = rest.mid(4, n);
    rest.remove(0, 4 + n);
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray rest = fuzz::bytesOf(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        Input ggml(rest);
        QByteArray parts[3];
        QBuffer mel(&parts[0]), encoder(&parts[1]), decoder(&parts[2]);
        for (QBuffer *b : {&mel, &encoder, &decoder})
            b->open(QIODevice::WriteOnly);
        try {
            ModelLayout::split(ggml.buffer, mel, encoder, decoder);
        } catch (const ModelLayoutError &) {
            return 0;
        }
        try {
            checkThree(parts[0], parts[1], parts[2]);
        } catch (const ModelLayoutError &) {
            fuzz::broken("the check refuses the components the split wrote");
        }
        return 0;
    }
    const QByteArray mel = takeSized(rest);
    const QByteArray encoder = takeSized(rest);
    try {
        checkThree(mel, encoder, rest);
    } catch (const ModelLayoutError &) {}
    return 0;
}
