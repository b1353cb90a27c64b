#pragma once

#include <QString>

namespace wendle {

// The three files of a model variant folder: the mel front end, the audio encoder and the text
// decoder. The model manager checks a folder by these names; the recognizer lays a model out
// and reads it back under them.
struct ModelComponents {
    static QString melSpectrogram() { return QStringLiteral("MelSpectrogram.mlmodelc"); }
    static QString audioEncoder() { return QStringLiteral("AudioEncoder.mlmodelc"); }
    static QString textDecoder() { return QStringLiteral("TextDecoder.mlmodelc"); }
};

} // namespace wendle
