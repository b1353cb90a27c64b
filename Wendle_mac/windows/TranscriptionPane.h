#pragma once

#include <QWidget>

namespace wendle {

// The Transcription tab of the preferences: the OpenAI key and model, the language, the
// vocabulary hint and the engine choice with the on-device model.
class TranscriptionPane : public QWidget {
    Q_OBJECT

public:
    explicit TranscriptionPane(QWidget *parent = nullptr);
};

} // namespace wendle
