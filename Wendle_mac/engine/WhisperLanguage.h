#pragma once

#include <QLocale>
#include <QString>

#include <vector>

namespace wendle {

// One language the user can fix for transcription in place of automatic detection.
struct WhisperLanguage {
    QString code; // passed to the engines
    QString nativeName; // shown by the picker, and the sort key of `others`
    QString englishName;

    // Lists are keyed by code; equality takes all three fields.
    const QString &id() const { return code; }
    friend bool operator==(const WhisperLanguage &, const WhisperLanguage &) = default;

    // The fixed table of 50 languages, in table order.
    static const std::vector<WhisperLanguage> &all();
    // English, German and French, offered first.
    static const std::vector<WhisperLanguage> &pinned();
    // The rest of the table sorted by native name, case-insensitively, in locale's order
    // (stable: equal names keep table order). Computed afresh on each call.
    static std::vector<WhisperLanguage> others(const QLocale &locale = QLocale());
};

size_t qHash(const WhisperLanguage &language, size_t seed = 0);

} // namespace wendle
