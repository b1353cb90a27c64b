#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace wendle {

// String-backed enumerations: the raw value is what the settings store and what pickers bind.
// A type takes part by specialising EnumTable with its cases in declared order.
template <typename E>
struct EnumTable;

template <typename E>
constexpr auto allCases()
{
    std::array<E, EnumTable<E>::entries.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = EnumTable<E>::entries[i].first;
    return cases;
}

template <typename E>
QString rawValue(E value)
{
    for (const auto &[item, raw] : EnumTable<E>::entries)
        if (item == value)
            return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    return {};
}

// The case whose raw value equals text exactly (case-sensitive, untrimmed), or nothing.
template <typename E>
std::optional<E> fromRawValue(QStringView text)
{
    for (const auto &[item, raw] : EnumTable<E>::entries)
        if (text == QString::fromUtf8(raw.data(), qsizetype(raw.size())))
            return item;
    return std::nullopt;
}

// Identity of a case in lists and pickers: its raw value.
template <typename E>
QString id(E value)
{
    return rawValue(value);
}

enum class DictationState {
    idle,
    recording,
    transcribing
};

enum class LocalWhisperModel {
    tiny,
    base,
    small
};

// `auto_`: the mode named "auto", spelled so because auto is a C++ keyword.
enum class TranscriptionMode {
    auto_,
    onlineOnly,
    localOnly
};

enum class OnboardingStep {
    welcome,
    microphone,
    permissions,
    apiKey
};

enum class TranscriptionModel {
    mini,
    full
};

template <>
struct EnumTable<DictationState> {
    static constexpr std::array<std::pair<DictationState, std::string_view>, 3> entries{{
        {DictationState::idle, "idle"},
        {DictationState::recording, "recording"},
        {DictationState::transcribing, "transcribing"},
    }};
};

template <>
struct EnumTable<LocalWhisperModel> {
    static constexpr std::array<std::pair<LocalWhisperModel, std::string_view>, 3> entries{{
        {LocalWhisperModel::tiny, "tiny"},
        {LocalWhisperModel::base, "base"},
        {LocalWhisperModel::small, "small"},
    }};
};

template <>
struct EnumTable<TranscriptionMode> {
    static constexpr std::array<std::pair<TranscriptionMode, std::string_view>, 3> entries{{
        {TranscriptionMode::auto_, "auto"},
        {TranscriptionMode::onlineOnly, "onlineOnly"},
        {TranscriptionMode::localOnly, "localOnly"},
    }};
};

template <>
struct EnumTable<OnboardingStep> {
    static constexpr std::array<std::pair<OnboardingStep, std::string_view>, 4> entries{{
        {OnboardingStep::welcome, "welcome"},
        {OnboardingStep::microphone, "microphone"},
        {OnboardingStep::permissions, "permissions"},
        {OnboardingStep::apiKey, "apiKey"},
    }};
};

template <>
struct EnumTable<TranscriptionModel> {
    static constexpr std::array<std::pair<TranscriptionModel, std::string_view>, 2> entries{{
        {TranscriptionModel::mini, "gpt-4o-mini-transcribe"},
        {TranscriptionModel::full, "gpt-4o-transcribe"},
    }};
};

} // namespace wendle
