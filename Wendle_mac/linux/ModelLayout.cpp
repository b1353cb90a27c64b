/*
 * Splits a whisper.cpp ggml model into three files (front end, encoder tensors, decoder tensors),
 * checks such a folder, and joins it back into one file. The front end holds the magic value,
 * hyperparameters, mel filters and vocabulary. Reader bounds every read against the device size.
 * readFrontEnd checks the hyperparameters and derives the full table of tensors they require.
 * readRecordHead matches each tensor record against that table and erases the entry, so a repeated
 * tensor fails and a leftover entry means a missing one. layOut builds the files in a hidden
 * staging folder and swaps it in. joinInto checks the components first and then concatenates them.
 */
#include "ModelLayout.h"

#include "core/ModelComponents.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <ggml.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace wendle {

const QString ModelLayout::melSpectrogramName = ModelComponents::melSpectrogram();
const QString ModelLayout::audioEncoderName = ModelComponents::audioEncoder();
const QString ModelLayout::textDecoderName = ModelComponents::textDecoder();

namespace {

// The value the first four bytes must read as.
constexpr quint32 ggmlMagic = 0x67676d6c;
// Copies run in 1 MiB pieces, so memory stays bounded whatever the tensor size.
constexpr qint64 copyChunk = 1 << 20;

[[noreturn]] void damaged(const QString &detail)
{
    throw ModelLayoutError(detail);
}

// Reads little-endian fields of one component, failing cleanly where whisper.cpp would read
// past the end.
class Reader {
public:
    Reader(QIODevice &device, QString part)
        : device_(device)
        , part_(std::move(part))
        , size_(device.size())
    {}

    // The size is taken once: a file's size() is a system call, and the vocabulary alone asks
    // for it twice per token.
    qint64 remaining() const { return size_ - device_.pos(); }
    bool atEnd() const { return remaining() <= 0; }
    const QString &part() const { return part_; }

    // Rejects negative sizes and sizes past the end before reading. A short read inside those
    // bounds counts as unreadable rather than truncated.
    QByteArray take(qint64 size)
    {
        if (size < 0 || size > remaining())
            damaged(QStringLiteral("%1 ends early").arg(part_));
        QByteArray bytes = device_.read(size);
        if (bytes.size() != size)
            damaged(QStringLiteral("%1 cannot be read").arg(part_));
        return bytes;
    }

    // Copies the raw bytes into T, which avoids reading a misaligned pointer.
    template <typename T>
    T value()
    {
        const QByteArray bytes = take(sizeof(T));
        T v;
        std::memcpy(&v, bytes.constData(), sizeof(T));
        return v;
    }

    void skip(qint64 size)
    {
        if (size > remaining() || !device_.seek(device_.pos() + size))
            damaged(QStringLiteral("%1 ends early").arg(part_));
    }

    void copyTo(qint64 size, QIODevice &out)
    {
        while (size > 0) {
            // For example, 2.5 MiB is copied as 1 MiB, 1 MiB and 0.5 MiB.
            const QByteArray chunk = take(std::min(size, copyChunk));
            if (out.write(chunk) != chunk.size())
                throw GenericError(QStringLiteral("Could not write the model: %1").arg(out.errorString()));
            size -= chunk.size();
        }
    }

private:
    QIODevice &device_;
    QString part_;
    qint64 size_;
};

// Far above any Whisper model's front end (large-v3: about 0.6 MB), far below what reading it
// into memory would strain.
constexpr qint64 maxFrontEndSize = 16 * 1024 * 1024;

// Fields are in file order, and readFrontEnd fills them in exactly this order.
struct Hparams {
    qint32 nVocab, nAudioCtx, nAudioState, nAudioHead, nAudioLayer;
    qint32 nTextCtx, nTextState, nTextHead, nTextLayer, nMels, ftype;
};

// Weight types the public and quantized Whisper ggml files use. whisper.cpp aborts on a
// weight type it does not know, so anything else is refused here.
bool weightTypeOf(qint32 ftype, ggml_type &type)
{
    // Dropping the quantization version leaves the weight type. With ggml's factor of 1000, an
    // ftype of 2002 gives 2, which is Q4_0.
    switch (ftype % GGML_QNT_VERSION_FACTOR) {
    case 0:
        type = GGML_TYPE_F32;
        return true;
    case 1:
        type = GGML_TYPE_F16;
        return true;
    case 2:
        type = GGML_TYPE_Q4_0;
        return true;
    case 3:
        type = GGML_TYPE_Q4_1;
        return true;
    case 7:
        type = GGML_TYPE_Q8_0;
        return true;
    case 8:
        type = GGML_TYPE_Q5_0;
        return true;
    case 9:
        type = GGML_TYPE_Q5_1;
        return true;
    default:
        return false;
    }
}

// Checks the per-tensor type field of a record, which is separate from the model-wide ftype.
bool knownTensorType(qint32 type)
{
    switch (type) {
    case GGML_TYPE_F32:
    case GGML_TYPE_F16:
    case GGML_TYPE_Q4_0:
    case GGML_TYPE_Q4_1:
    case GGML_TYPE_Q5_0:
    case GGML_TYPE_Q5_1:
    case GGML_TYPE_Q8_0:
        return true;
    default:
        return false;
    }
}

// ne is in ggml order, innermost dimension first, with unused dimensions set to 1.
struct TensorSpec {
    std::array<qint64, 3> ne;
    ggml_type type;
};

using TensorTable = std::map<std::string, TensorSpec>;

// The tensors whisper.cpp creates for these hyperparameters, with their shapes and types; the
// file must hold exactly these.
TensorTable expectedTensors(const Hparams &h, ggml_type wtype)
{
    const ggml_type f32 = GGML_TYPE_F32;
    // The convolution weights are F32 only in an all-F32 model; otherwise they are F16, whatever
    // the quantization.
    const ggml_type vtype = wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
    // A single width serves both halves because readFrontEnd requires nTextState to equal
    // nAudioState.
    const qint64 s = h.nAudioState;
    TensorTable t;
    // Each block adds 15 tensors, or 24 when cross is set, because the cross-attention set is
    // added too. The key projection has no bias.
    auto block = [&](const std::string &p, bool cross) {
        t[p + "mlp_ln.weight"] = {{s, 1, 1}, f32};
        t[p + "mlp_ln.bias"] = {{s, 1, 1}, f32};
        t[p + "mlp.0.weight"] = {{s, 4 * s, 1}, wtype};
        t[p + "mlp.0.bias"] = {{4 * s, 1, 1}, f32};
        t[p + "mlp.2.weight"] = {{4 * s, s, 1}, wtype};
        t[p + "mlp.2.bias"] = {{s, 1, 1}, f32};
        for (const std::string &attn :
             cross ? std::vector<std::string>{"attn", "cross_attn"} : std::vector<std::string>{"attn"}) {
            t[p + attn + "_ln.weight"] = {{s, 1, 1}, f32};
            t[p + attn + "_ln.bias"] = {{s, 1, 1}, f32};
            t[p + attn + ".query.weight"] = {{s, s, 1}, wtype};
            t[p + attn + ".query.bias"] = {{s, 1, 1}, f32};
            t[p + attn + ".key.weight"] = {{s, s, 1}, wtype};
            t[p + attn + ".value.weight"] = {{s, s, 1}, wtype};
            t[p + attn + ".value.bias"] = {{s, 1, 1}, f32};
            t[p + attn + ".out.weight"] = {{s, s, 1}, wtype};
            t[p + attn + ".out.bias"] = {{s, 1, 1}, f32};
        }
    };
    t["encoder.positional_embedding"] = {{s, h.nAudioCtx, 1}, f32};
    t["encoder.conv1.weight"] = {{3, h.nMels, s}, vtype};
    t["encoder.conv1.bias"] = {{1, s, 1}, f32};
    t["encoder.conv2.weight"] = {{3, s, s}, vtype};
    t["encoder.conv2.bias"] = {{1, s, 1}, f32};
    t["encoder.ln_post.weight"] = {{s, 1, 1}, f32};
    t["encoder.ln_post.bias"] = {{s, 1, 1}, f32};
    for (int i = 0; i < h.nAudioLayer; ++i)
        block("encoder.blocks." + std::to_string(i) + ".", false);
    t["decoder.positional_embedding"] = {{s, h.nTextCtx, 1}, f32};
    t["decoder.token_embedding.weight"] = {{s, h.nVocab, 1}, wtype};
    t["decoder.ln.weight"] = {{s, 1, 1}, f32};
    t["decoder.ln.bias"] = {{s, 1, 1}, f32};
    for (int i = 0; i < h.nTextLayer; ++i)
        block("decoder.blocks." + std::to_string(i) + ".", true);
    return t;
}

// Both bounds are inclusive.
bool inRange(qint64 v, qint64 lo, qint64 hi)
{
    return v >= lo && v <= hi;
}

// Reads and checks the front end; returns the tensors the rest of the model must hold.
TensorTable readFrontEnd(Reader &in)
{
    if (in.value<quint32>() != ggmlMagic)
        damaged(QStringLiteral("not a ggml model"));
    Hparams h{};
    for (qint32 *field : {&h.nVocab, &h.nAudioCtx, &h.nAudioState, &h.nAudioHead, &h.nAudioLayer, &h.nTextCtx,
                          &h.nTextState, &h.nTextHead, &h.nTextLayer, &h.nMels, &h.ftype})
        *field = in.value<qint32>();
    ggml_type wtype{};
    // The vocabulary sizes of the English-only, multilingual and large-v3 models: whisper.cpp
    // derives its language tokens from it and reads past its language table for other sizes.
    const bool knownVocabulary = h.nVocab == 51864 || h.nVocab == 51865 || h.nVocab == 51866;
    // Each head count must divide its state width.
    const bool sane = knownVocabulary && inRange(h.nAudioCtx, 1, 1 << 14)
        && inRange(h.nAudioState, 1, 1 << 13) && inRange(h.nAudioHead, 1, 256)
        && h.nAudioState % h.nAudioHead == 0 && inRange(h.nAudioLayer, 1, 64)
        && inRange(h.nTextCtx, 1, 1 << 14) && h.nTextState == h.nAudioState && inRange(h.nTextHead, 1, 256)
        && h.nTextState % h.nTextHead == 0 && inRange(h.nTextLayer, 1, 64) && inRange(h.nMels, 1, 512)
        && weightTypeOf(h.ftype, wtype);
    if (!sane)
        damaged(QStringLiteral("unsupported hyperparameters"));

    const auto nMel = in.value<qint32>();
    const auto nFft = in.value<qint32>();
    // The table is nMel × nFft floats. For example, 80 × 201 filters take 64320 bytes, which are
    // skipped rather than checked.
    if (!inRange(nMel, 0, 1024) || !inRange(nFft, 0, 4096))
        damaged(QStringLiteral("bad mel filters"));
    in.skip(qint64(nMel) * nFft * qint64(sizeof(float)));

    const auto tokens = in.value<qint32>();
    if (!inRange(tokens, 0, h.nVocab))
        damaged(QStringLiteral("bad vocabulary"));
    // Each token is a 32-bit length followed by that many bytes.
    for (qint32 i = 0; i < tokens; ++i) {
        const auto length = in.value<quint32>();
        if (length > 4096)
            damaged(QStringLiteral("bad vocabulary"));
        in.skip(length);
    }
    return expectedTensors(h, wtype);
}

// head holds the record's bytes exactly as read, so split can write them out unchanged.
struct Record {
    std::string name;
    QByteArray head;
    qint64 dataSize = 0;
};

// Reads one tensor record's head and checks it against the expected tensors; the data is left
// to the caller.
Record readRecordHead(Reader &in, TensorTable &expected)
{
    Record r;
    // Three 32-bit fields: dimension count, name length and tensor type.
    const QByteArray fixed = in.take(12);
    qint32 nDims, nameLength, type;
    std::memcpy(&nDims, fixed.constData(), 4);
    std::memcpy(&nameLength, fixed.constData() + 4, 4);
    std::memcpy(&type, fixed.constData() + 8, 4);
    if (!inRange(nDims, 1, 3) || !inRange(nameLength, 1, 256) || !knownTensorType(type))
        damaged(QStringLiteral("bad tensor record in %1").arg(in.part()));
    const QByteArray dims = in.take(4 * qint64(nDims));
    const QByteArray name = in.take(nameLength);
    r.name = name.toStdString();
    r.head = fixed + dims + name;

    const auto spec = expected.find(r.name);
    if (spec == expected.end())
        damaged(QStringLiteral("unexpected or repeated tensor %1").arg(QString::fromStdString(r.name)));
    std::array<qint64, 3> ne{1, 1, 1};
    for (int i = 0; i < nDims; ++i) {
        qint32 d;
        std::memcpy(&d, dims.constData() + 4 * i, 4);
        ne[i] = d;
    }
    // Missing dimensions are 1 on both sides, so a file's [384] compares equal to {384, 1, 1}.
    if (ne != spec->second.ne)
        damaged(QStringLiteral("tensor %1 has the wrong shape").arg(QString::fromStdString(r.name)));
    const qint64 elements = ne[0] * ne[1] * ne[2];
    const ggml_type want = spec->second.type;
    const qint64 block = ggml_blck_size(want);
    if (ne[0] % block != 0)
        damaged(QStringLiteral("tensor %1 has the wrong shape").arg(QString::fromStdString(r.name)));
    // The size comes from the expected type. For example, an F16 tensor of 384 × 1536 (block 1,
    // two bytes per element) gives 589824 × 2 = 1179648 bytes.
    r.dataSize = elements / block * qint64(ggml_type_size(want));
    // The test whisper.cpp applies before it reads the data into the tensor.
    if (elements * qint64(ggml_type_size(ggml_type(type))) / block != r.dataSize)
        damaged(QStringLiteral("tensor %1 has the wrong type").arg(QString::fromStdString(r.name)));
    if (r.dataSize > in.remaining())
        damaged(QStringLiteral("%1 ends early").arg(in.part()));
    // Erasing the entry is what makes a second record with the same name fail as unexpected.
    expected.erase(spec);
    return r;
}

bool belongsTo(const std::string &name, const char *prefix)
{
    // rfind starting at position 0 tests only whether name starts with prefix.
    return name.rfind(prefix, 0) == 0;
}

// Runs after all records are read. Any entry still left with this prefix is a tensor the file
// lacks.
void requireNoneLeft(const TensorTable &expected, const char *prefix, const QString &part)
{
    for (const auto &[name, spec] : expected)
        if (belongsTo(name, prefix))
            damaged(QStringLiteral("%1 lacks tensor %2").arg(part, QString::fromStdString(name)));
}

void openOrThrow(QFile &file, QIODevice::OpenMode mode)
{
    if (!file.open(mode))
        throw GenericError(QStringLiteral("Could not open %1: %2").arg(file.fileName(), file.errorString()));
}

} // namespace

// The previous variant stays in place until the new files are complete, flushed and closed.
void ModelLayout::layOut(const QString &ggmlFile, const QString &variantFolder)
{
    QFile source(ggmlFile);
    openOrThrow(source, QIODevice::ReadOnly);

    const QFileInfo target(variantFolder);
    QDir parent = target.dir();
    if (!parent.mkpath(QStringLiteral(".")))
        throw GenericError(QStringLiteral("Could not create %1").arg(parent.path()));
    // Hidden, so a scan of the models folder never takes a half-written variant for a model.
    const QString staging = parent.filePath(
        QStringLiteral(".%1.%2").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    // The UUID makes the staging name new. The removal clears any folder that happens to carry it.
    QDir(staging).removeRecursively();
    if (!parent.mkpath(staging))
        throw GenericError(QStringLiteral("Could not create %1").arg(staging));

    try {
        QFile mel(QDir(staging).filePath(melSpectrogramName));
        QFile encoder(QDir(staging).filePath(audioEncoderName));
        QFile decoder(QDir(staging).filePath(textDecoderName));
        for (QFile *f : {&mel, &encoder, &decoder})
            openOrThrow(*f, QIODevice::WriteOnly);

        split(source, mel, encoder, decoder);
        for (QFile *f : {&mel, &encoder, &decoder}) {
            if (!f->flush())
                throw GenericError(QStringLiteral("Could not write the model: %1").arg(f->errorString()));
            f->close();
        }

        // Swap the new variant in; the old one (if any) is moved aside first and removed after.
        const QString old = staging + QStringLiteral(".old");
        // Any old variant is moved aside before the rename. If moving the new one in fails, the
        // old one is moved back and the error rethrown.
        const bool hadOld = QFileInfo::exists(variantFolder);
        if (hadOld && !QDir().rename(variantFolder, old))
            throw GenericError(QStringLiteral("Could not replace %1").arg(variantFolder));
        if (!QDir().rename(staging, variantFolder)) {
            if (hadOld)
                QDir().rename(old, variantFolder);
            throw GenericError(QStringLiteral("Could not move the model into %1").arg(variantFolder));
        }
        if (hadOld)
            QDir(old).removeRecursively();
    } catch (...) {
        // Any failure removes the staging folder and its partly written files, then rethrows.
        QDir(staging).removeRecursively();
        throw;
    }
}

// Returns the three paths in join order: front end, encoder, decoder. Throws if any file is
// missing, too large or inconsistent.
QStringList ModelLayout::checkedComponents(const QString &variantFolder)
{
    const QDir dir(variantFolder);
    const QStringList paths{dir.filePath(melSpectrogramName), dir.filePath(audioEncoderName),
                            dir.filePath(textDecoderName)};
    // Each QFile is opened in place in the array and closed when the array goes out of scope.
    std::array<QFile, 3> files{QFile(paths[0]), QFile(paths[1]), QFile(paths[2])};
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!QFileInfo(paths[int(i)]).isFile() || !files[i].open(QIODevice::ReadOnly))
            damaged(QStringLiteral("%1 is missing").arg(QFileInfo(paths[int(i)]).fileName()));

    // The front end is small (mel filters and vocabulary, under a megabyte) and read token by
    // token: from memory, not one seek per token on the file.
    if (files[0].size() > maxFrontEndSize)
        damaged(QStringLiteral("%1 is too large").arg(melSpectrogramName));
    QBuffer frontEnd;
    frontEnd.setData(files[0].readAll());
    frontEnd.open(QIODevice::ReadOnly);
    checkComponents(frontEnd, files[1], files[2]);
    return paths;
}

void ModelLayout::split(QIODevice &ggml, QIODevice &mel, QIODevice &encoder, QIODevice &decoder)
{
    Reader in(ggml, QStringLiteral("the model file"));
    TensorTable expected = readFrontEnd(in);
    // The position after the front end is its length. The file is read again from 0 so those bytes
    // are copied unchanged into mel.
    const qint64 frontEnd = ggml.pos();
    if (!ggml.seek(0))
        damaged(QStringLiteral("the model file cannot be read"));
    in.copyTo(frontEnd, mel);

    while (!in.atEnd()) {
        Record r = readRecordHead(in, expected);
        // readRecordHead has already matched the name against the table, so anything not under
        // "encoder." is a decoder tensor.
        QIODevice &out = belongsTo(r.name, "encoder.") ? encoder : decoder;
        if (out.write(r.head) != r.head.size())
            throw GenericError(QStringLiteral("Could not write the model: %1").arg(out.errorString()));
        in.copyTo(r.dataSize, out);
    }
    // The two checks together cover every entry in the table, so no required tensor can be
    // missing.
    requireNoneLeft(expected, "encoder.", QStringLiteral("the model file"));
    requireNoneLeft(expected, "decoder.", QStringLiteral("the model file"));
}

// Applies the same rules as split, but to the three files: the front end must end exactly where
// its data ends, and each tensor file may hold only its own prefix. Tensor data is skipped, not
// read.
void ModelLayout::checkComponents(QIODevice &mel, QIODevice &encoder, QIODevice &decoder)
{
    Reader front(mel, melSpectrogramName);
    TensorTable expected = readFrontEnd(front);
    if (!front.atEnd())
        damaged(QStringLiteral("%1 has trailing data").arg(melSpectrogramName));

    const std::array<std::tuple<const char *, const QString *, QIODevice *>, 2> parts{
        {{"encoder.", &audioEncoderName, &encoder}, {"decoder.", &textDecoderName, &decoder}}};
    for (const auto &[prefix, name, device] : parts) {
        Reader in(*device, *name);
        while (!in.atEnd()) {
            const Record r = readRecordHead(in, expected);
            if (!belongsTo(r.name, prefix))
                damaged(QStringLiteral("%1 holds tensor %2").arg(*name, QString::fromStdString(r.name)));
            in.skip(r.dataSize);
        }
        requireNoneLeft(expected, prefix, *name);
    }
}

// Validates the whole folder before the output file is opened, so a damaged variant never
// truncates an existing ggml file.
void ModelLayout::joinInto(const QString &variantFolder, const QString &ggmlFile)
{
    const QStringList components = checkedComponents(variantFolder);
    QFile out(ggmlFile);
    openOrThrow(out, QIODevice::WriteOnly);
    for (const QString &path : components) {
        QFile part(path);
        openOrThrow(part, QIODevice::ReadOnly);
        Reader in(part, path);
        // Concatenating the files in this order rebuilds the byte sequence that split divided.
        in.copyTo(part.size(), out);
    }
    if (!out.flush())
        throw GenericError(QStringLiteral("Could not write %1: %2").arg(ggmlFile, out.errorString()));
}

} // namespace wendle
