/*
 * Holds the fixed language table and the short pinned list, and derives what the picker shows
 * after them. others() drops the pinned codes from the table and sorts the remainder with a locale
 * collator. Both static lists are built once, on first use, and last for the program; others()
 * builds a new vector each time. qHash covers the same three fields as equality.
 */
#include "WhisperLanguage.h"

#include <QCollator>
#include <QHashFunctions>
#include <QSet>

#include <algorithm>

namespace wendle {

namespace {

// fromUtf8 decodes the literals' bytes, which the non-Latin native names below depend on.
WhisperLanguage language(const char *code, const char *nativeName, const char *englishName)
{
    return {QString::fromUtf8(code), QString::fromUtf8(nativeName), QString::fromUtf8(englishName)};
}

} // namespace

const std::vector<WhisperLanguage> &WhisperLanguage::all()
{
    // A function-local static is initialised once, on the first call, safely across threads under
    // C++ rules, so the returned reference stays valid for the whole program.
    static const std::vector<WhisperLanguage> table{
        language("af", "Afrikaans", "Afrikaans"),
        language("ar", "العربية", "Arabic"),
        language("bg", "Български", "Bulgarian"),
        language("bn", "বাংলা", "Bengali"),
        language("bs", "Bosanski", "Bosnian"),
        language("ca", "Català", "Catalan"),
        language("cs", "Čeština", "Czech"),
        language("cy", "Cymraeg", "Welsh"),
        language("da", "Dansk", "Danish"),
        language("de", "Deutsch", "German"),
        language("el", "Ελληνικά", "Greek"),
        language("en", "English", "English"),
        language("es", "Español", "Spanish"),
        language("et", "Eesti", "Estonian"),
        language("fa", "فارسی", "Persian"),
        language("fi", "Suomi", "Finnish"),
        language("fr", "Français", "French"),
        language("he", "עברית", "Hebrew"),
        language("hi", "हिन्दी", "Hindi"),
        language("hr", "Hrvatski", "Croatian"),
        language("hu", "Magyar", "Hungarian"),
        language("id", "Bahasa Indonesia", "Indonesian"),
        language("is", "Íslenska", "Icelandic"),
        language("it", "Italiano", "Italian"),
        language("ja", "日本語", "Japanese"),
        language("kk", "Қазақ тілі", "Kazakh"),
        language("ko", "한국어", "Korean"),
        language("lt", "Lietuvių", "Lithuanian"),
        language("lv", "Latviešu", "Latvian"),
        language("mk", "Македонски", "Macedonian"),
        language("ml", "മലയാളം", "Malayalam"),
        language("ms", "Bahasa Melayu", "Malay"),
        language("nl", "Nederlands", "Dutch"),
        language("no", "Norsk", "Norwegian"),
        language("pl", "Polski", "Polish"),
        language("pt", "Português", "Portuguese"),
        language("ro", "Română", "Romanian"),
        language("ru", "Русский", "Russian"),
        language("sk", "Slovenčina", "Slovak"),
        language("sl", "Slovenščina", "Slovenian"),
        language("sr", "Српски", "Serbian"),
        language("sv", "Svenska", "Swedish"),
        language("sw", "Kiswahili", "Swahili"),
        language("ta", "தமிழ்", "Tamil"),
        language("th", "ไทย", "Thai"),
        language("tr", "Türkçe", "Turkish"),
        language("uk", "Українська", "Ukrainian"),
        language("ur", "اردو", "Urdu"),
        language("vi", "Tiếng Việt", "Vietnamese"),
        language("zh", "中文", "Chinese"),
    };
    return table;
}

const std::vector<WhisperLanguage> &WhisperLanguage::pinned()
{
    // Each entry matches its table row field for field, so these values also compare equal to the
    // table's entries.
    static const std::vector<WhisperLanguage> list{
        language("en", "English", "English"),
        language("de", "Deutsch", "German"),
        language("fr", "Français", "French"),
    };
    return list;
}

std::vector<WhisperLanguage> WhisperLanguage::others(const QLocale &locale)
{
    // Matching is by code alone: a table entry with a pinned code is dropped even if its names
    // differed.
    QSet<QString> pinnedCodes;
    for (const WhisperLanguage &entry : pinned())
        pinnedCodes.insert(entry.code);

    std::vector<WhisperLanguage> rest;
    for (const WhisperLanguage &entry : all())
        if (!pinnedCodes.contains(entry.code))
            rest.push_back(entry);

    // The order of accented and non-Latin initials follows this locale's rules; with
    // case-insensitivity, names that differ only in case compare equal.
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rest.begin(), rest.end(), [&](const auto &a, const auto &b) {
        return collator.compare(a.nativeName, b.nativeName) < 0;
    });
    return rest;
}

size_t qHash(const WhisperLanguage &language, size_t seed)
{
    // Hashing all three fields keeps the hash consistent with the defaulted operator==, so equal
    // values hash alike for a given seed.
    return qHashMulti(seed, language.code, language.nativeName, language.englishName);
}

} // namespace wendle
