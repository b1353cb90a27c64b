/*
 * Checks the engine's enum vocabulary and its error type. The helper lists each enum's raw strings
 * in the order `allCases` yields them, so one comparison pins down both the set of cases and their
 * order. Parsing with `fromRawValue` is checked to accept only exact spellings. `WendleError` is
 * checked for its user-facing messages and for keeping its case after being caught through
 * `currentError`. A foreign `std::runtime_error` is checked to still give a description.
 */
#include "engine/EngineEnums.h"
#include "engine/WendleError.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wendle;

// Maps each case from `allCases<E>()` through `rawValue`, keeping iteration order, so a reordered
// or renamed case changes the vector and fails the comparison.
template <typename E>
std::vector<QString> rawCases()
{
    std::vector<QString> raws;
    for (E e : allCases<E>())
        raws.push_back(rawValue(e));
    return raws;
}

TEST(EngineEnums, CaseListsInDeclaredOrderWithTheirRawValues)
{
    using V = std::vector<QString>;
    // Wraps literals so the expected vectors hold `QString`s comparable with what `rawValue`
    // returns.
    auto s = [](const char *t) { return QString::fromUtf8(t); };
    EXPECT_EQ(rawCases<LocalWhisperModel>(), (V{s("tiny"), s("base"), s("small")}));
    EXPECT_EQ(rawCases<TranscriptionMode>(), (V{s("auto"), s("onlineOnly"), s("localOnly")}));
    EXPECT_EQ(rawCases<OnboardingStep>(), (V{s("welcome"), s("microphone"), s("permissions"), s("apiKey")}));
    EXPECT_EQ(rawCases<TranscriptionModel>(), (V{s("gpt-4o-mini-transcribe"), s("gpt-4o-transcribe")}));
    EXPECT_EQ(rawCases<DictationState>(), (V{s("idle"), s("recording"), s("transcribing")}));
    // For this case `id` yields the same string as the raw value.
    EXPECT_EQ(id(LocalWhisperModel::small), s("small"));
}

TEST(EngineEnums, ParsingIsExact)
{
    struct Case {
        const char *text;
        bool parses;
    };
    // Case, surrounding whitespace and the empty string each make parsing fail: "Auto", " auto"
    // and "localonly" differ from "auto" only by such details.
    for (auto [text, parses] : std::vector<Case>{
             {"auto", true}, {"Auto", false}, {" auto", false}, {"", false}, {"localonly", false}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fromRawValue<TranscriptionMode>(QString::fromUtf8(text)).has_value(), parses);
    }
    EXPECT_EQ(fromRawValue<LocalWhisperModel>(u"base"), LocalWhisperModel::base);
    EXPECT_FALSE(fromRawValue<LocalWhisperModel>(u"Base"));
    EXPECT_FALSE(fromRawValue<LocalWhisperModel>(u"large"));
    EXPECT_EQ(fromRawValue<TranscriptionModel>(u"gpt-4o-transcribe"), TranscriptionModel::full);
    // A single trailing space is enough to reject an otherwise valid raw value.
    EXPECT_FALSE(fromRawValue<TranscriptionModel>(u"gpt-4o-mini-transcribe "));
    EXPECT_EQ(fromRawValue<OnboardingStep>(u"apiKey"), OnboardingStep::apiKey);
}

TEST(EngineEnums, WendleErrorDescriptions)
{
    using C = WendleError::Case;
    EXPECT_EQ(WendleError(C::notRecording).errorDescription(), QStringLiteral("No active recording"));
    EXPECT_EQ(WendleError(C::noAPIKey).errorDescription(),
              QStringLiteral("No API key. Open Preferences and paste your OpenAI key."));
    EXPECT_EQ(WendleError(C::nothingToRetry).errorDescription(), QStringLiteral("Nothing to retry"));
    // `what()` carries the same text as `errorDescription()`, so standard exception handlers show
    // the user message.
    EXPECT_STREQ(WendleError(C::notRecording).what(), "No active recording");
}

TEST(EngineEnums, CaughtErrorsKeepTheirKindAndCase)
{
    ErrorPtr kept;
    try {
        throw WendleError(WendleError::Case::noAPIKey);
    } catch (...) {
        kept = currentError();
    }
    // `errorAs` gives a typed view of the captured error, so the original case survives `catch
    // (...)`.
    const auto *error = errorAs<WendleError>(kept);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCase(), WendleError::Case::noAPIKey);

    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        kept = currentError();
    }
    // A non-Wendle exception is still captured, but `errorAs` returns null for it while its
    // `what()` text becomes the description.
    EXPECT_EQ(errorAs<WendleError>(kept), nullptr);
    EXPECT_EQ(kept->errorDescription(), QStringLiteral("disk full"));
}
