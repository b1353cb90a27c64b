/*
 * Checks ModelLayout against the tiny model fixture. layOut splits one model file into three named
 * component files inside a variant folder, checkedComponents validates such a folder, and joinInto
 * puts the components back into one file. The tests require a byte-identical round trip, a
 * whole-folder replacement of an earlier variant, and nothing left behind when the source is
 * damaged. They also require that checkedComponents refuses a folder whose components are cut,
 * missing or swapped.
 */
#include "linux/ModelLayout.h"

#include "support/WhisperFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace wendle;

namespace {

// Hex SHA-256 of the whole file, read through the device; a file that cannot be opened gives an
// empty array.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Overwrites four bytes at offset with value in host byte order without truncating; the ASSERT
// only returns from this helper, and the failure still marks the test.
void patchInt32(const QString &path, qint64 offset, qint32 value)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    file.write(reinterpret_cast<const char *>(&value), sizeof value);
}

// Lists hidden entries too, so a leftover dotfile or staging folder shows up; names come in QDir's
// default name order, which the expected lists must follow.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(ModelLayout, LaysOutThreeComponentsThatJoinBackIntoTheSameFile)
{
    QTemporaryDir root;
    const QString folder = test::layOutTinyModel(root.path());
    EXPECT_EQ(entries(folder),
              (QStringList{ModelLayout::audioEncoderName, ModelLayout::melSpectrogramName,
                           ModelLayout::textDecoderName}));
    EXPECT_EQ(ModelLayout::checkedComponents(folder).size(), 3);
    // Nothing but the variant is left beside it (no staging folder).
    EXPECT_EQ(entries(root.path()), QStringList{QStringLiteral("openai_whisper-tiny")});

    // The joined file lies outside the variant folder so it cannot disturb the layout being read.
    const QString joined = root.filePath(QStringLiteral("joined.bin"));
    ModelLayout::joinInto(folder, joined);
    EXPECT_EQ(sha256(joined), sha256(test::tinyModelFile()));
}

TEST(ModelLayout, ReplacesAnEarlierVariantFolderAsAWhole)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("openai_whisper-tiny"));
    QDir().mkpath(folder);
    // An extra file planted in a folder of the same name must vanish, proving the folder is
    // replaced rather than merged into.
    QFile stale(QDir(folder).filePath(QStringLiteral("stale.txt")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    test::layOutTinyModel(root.path());
    EXPECT_FALSE(QFile::exists(stale.fileName()));
    EXPECT_EQ(entries(folder).size(), 3);
    EXPECT_EQ(entries(root.path()), QStringList{QStringLiteral("openai_whisper-tiny")});
}

TEST(ModelLayout, RefusesADamagedModelFileAndLaysOutNothing)
{
    // Full length of the fixture, so the cuts below can be placed relative to its end.
    const qint64 size = QFileInfo(test::tinyModelFile()).size();
    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> cases = {
        {"20 bytes", [](const QString &p) { test::truncateFile(p, 20); }},
        {"cut in the mel filters", [](const QString &p) { test::truncateFile(p, 1000); }},
        {"cut in the encoder", [&](const QString &p) { test::truncateFile(p, size / 4); }},
        {"last byte missing", [&](const QString &p) { test::truncateFile(p, size - 1); }},
        {"bad magic", [](const QString &p) { patchInt32(p, 0, 0x12345678); }},
        {"unknown weight type", [](const QString &p) { patchInt32(p, 44, 5); }},
        {"unknown vocabulary size", [](const QString &p) { patchInt32(p, 4, 60000); }},
        {"state not a multiple of the heads", [](const QString &p) { patchInt32(p, 16, 7); }},
        {"trailing garbage",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("garbage!garbage!");
         }},
    };
    // Each case damages its own fresh copy, so one case's damage never leaks into the next.
    for (const auto &[name, damage] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir root;
        const QString copy = root.filePath(QStringLiteral("model.bin"));
        ASSERT_TRUE(QFile::copy(test::tinyModelFile(), copy));
        damage(copy);
        // The target sits in a models folder that does not exist yet.
        const QString folder = root.filePath(QStringLiteral("models/openai_whisper-tiny"));
        EXPECT_THROW(ModelLayout::layOut(copy, folder), ModelLayoutError);
        EXPECT_FALSE(QFileInfo::exists(folder));
        // entries of a folder that was never made is also empty, so this holds whether or not
        // layOut created models.
        EXPECT_TRUE(entries(root.filePath(QStringLiteral("models"))).isEmpty());
    }
}

TEST(ModelLayout, RefusesAVariantFolderWithADamagedComponent)
{
    // One good layout is made once and copied per case, each copy then damaged in a single way.
    QTemporaryDir pristine;
    const QString source = test::layOutTinyModel(pristine.path());
    auto in = [](const QString &folder, const QString &name) { return QDir(folder).filePath(name); };

    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> cases = {
        {"encoder one byte short",
         [&](const QString &f) {
             const QString p = in(f, ModelLayout::audioEncoderName);
             test::truncateFile(p, QFileInfo(p).size() - 1);
         }},
        {"decoder cut to 20 bytes",
         [&](const QString &f) { test::truncateFile(in(f, ModelLayout::textDecoderName), 20); }},
        {"front end cut to 20 bytes",
         [&](const QString &f) { test::truncateFile(in(f, ModelLayout::melSpectrogramName), 20); }},
        {"decoder empty",
         [&](const QString &f) { test::truncateFile(in(f, ModelLayout::textDecoderName), 0); }},
        {"decoder missing", [&](const QString &f) { QFile::remove(in(f, ModelLayout::textDecoderName)); }},
        {"encoder and decoder swapped",
         [&](const QString &f) {
             // The encoder and decoder files trade names through a temporary third name. Both stay
             // whole and valid in size, so only a check of each file's role can catch this.
             const QString e = in(f, ModelLayout::audioEncoderName), d = in(f, ModelLayout::textDecoderName);
             QFile::rename(e, e + QStringLiteral("x"));
             QFile::rename(d, e);
             QFile::rename(e + QStringLiteral("x"), d);
         }},
    };
    for (const auto &[name, damage] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("openai_whisper-tiny"));
        QDir().mkpath(folder);
        for (const QString &component : entries(source))
            ASSERT_TRUE(QFile::copy(in(source, component), in(folder, component)));
        damage(folder);
        // checkedComponents must throw rather than return a partial or misassigned list.
        EXPECT_THROW(ModelLayout::checkedComponents(folder), ModelLayoutError);
    }
}
