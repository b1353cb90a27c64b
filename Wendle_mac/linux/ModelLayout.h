#pragma once

#include "core/Error.h"

#include <QString>
#include <QStringList>

class QIODevice;

namespace wendle {

// A model file or variant folder that is not a complete, consistent Whisper model.
class ModelLayoutError final : public ErrorBase<ModelLayoutError> {
public:
    explicit ModelLayoutError(QString detail)
        : detail_(std::move(detail))
    {}
    QString errorDescription() const override
    {
        return QStringLiteral("The model files are incomplete or damaged (%1).").arg(detail_);
    }
    const QString &detail() const { return detail_; }

private:
    QString detail_;
};

// A Whisper model on disk is a variant folder holding three components: the front end (file
// header, hyperparameters, mel filters, vocabulary), the audio encoder's tensors and the text
// decoder's tensors, each a slice of whisper.cpp's ggml file. Read one after the other they are
// a valid ggml file again, which the recognizer streams into whisper.cpp.
//
// Every component is checked record by record against the shapes its hyperparameters imply,
// without reading the weights: whisper.cpp trusts its input and aborts the whole process on
// some damaged files (a 20-byte file, an unknown weight type), so nothing reaches it unchecked.
class ModelLayout {
public:
    static const QString melSpectrogramName; // "MelSpectrogram.mlmodelc"
    static const QString audioEncoderName; // "AudioEncoder.mlmodelc"
    static const QString textDecoderName; // "TextDecoder.mlmodelc"

    // Checks the ggml file and writes its three components into variantFolder, which is
    // replaced as a whole: the components are written into a hidden folder beside it and
    // renamed into place, so a failure leaves no half-written variant behind. Throws
    // ModelLayoutError for a damaged file and GenericError when the disk fails.
    static void layOut(const QString &ggmlFile, const QString &variantFolder);

    // Checks the three components of variantFolder and returns their paths in the order
    // whisper.cpp reads them. Throws ModelLayoutError.
    static QStringList checkedComponents(const QString &variantFolder);

    // Joins the components of variantFolder back into one ggml file (the inverse of layOut).
    static void joinInto(const QString &variantFolder, const QString &ggmlFile);

    // The two checks on open devices. split reads a ggml file and writes its three components
    // (throws ModelLayoutError, or GenericError when a component cannot be written);
    // checkComponents reads the three components. Both read no more than each device holds.
    static void split(QIODevice &ggml, QIODevice &mel, QIODevice &encoder, QIODevice &decoder);
    static void checkComponents(QIODevice &mel, QIODevice &encoder, QIODevice &decoder);
};

} // namespace wendle
