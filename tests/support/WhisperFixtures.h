#pragma once

// Paths of the fixtures made by tests/WhisperFixtures.cmake; include only in targets that call
// wendle_use_whisper_fixtures().

#include "linux/ModelLayout.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace wendle::test {

inline QString tinyModelFile()
{
    return QStringLiteral(WENDLE_TINY_MODEL);
}
inline QString baseModelFile()
{
    return QStringLiteral(WENDLE_BASE_MODEL);
}
inline QString speechM4a()
{
    return QStringLiteral(WENDLE_SPEECH_M4A);
}

// Lays the random tiny model out as a variant folder below root and returns its path.
inline QString layOutTinyModel(const QString &root,
                               const QString &variant = QStringLiteral("openai_whisper-tiny"))
{
    const QString folder = QDir(root).filePath(variant);
    ModelLayout::layOut(tinyModelFile(), folder);
    return folder;
}

// Cuts a file down to `size` bytes, as an interrupted copy would leave it.
inline void truncateFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.resize(size))
        qFatal("cannot truncate %s", qUtf8Printable(path));
}

} // namespace wendle::test
