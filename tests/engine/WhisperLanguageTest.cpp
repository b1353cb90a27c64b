/*
 * Checks the built-in language table: its size, its first and last entries and one precomposed
 * native name. It also checks the three pinned languages, the order of the other languages by
 * native name under a given locale, and that equality compares every field while id() compares
 * only the code.
 */
#include "engine/WhisperLanguage.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace wendle;

namespace {
// Keeps only the codes, so whole lists can be compared as short code lists whatever their names.
QStringList codes(const std::vector<WhisperLanguage> &list)
{
    QStringList result;
    for (const auto &l : list)
        result << l.code;
    return result;
}
} // namespace

TEST(WhisperLanguage, TableAndPinned)
{
    ASSERT_EQ(WhisperLanguage::all().size(), 50u);
    EXPECT_EQ(
        WhisperLanguage::all().front(),
        (WhisperLanguage{QStringLiteral("af"), QStringLiteral("Afrikaans"), QStringLiteral("Afrikaans")}));
    EXPECT_EQ(WhisperLanguage::all().back().nativeName, QString::fromUtf8("中文"));
    EXPECT_EQ(WhisperLanguage::all()[6].nativeName, QString::fromUtf8("Čeština"));
    // NFC leaves the name as it is, so Č is stored as one precomposed character and not as C plus
    // a combining caron, which could sort or compare differently.
    EXPECT_EQ(WhisperLanguage::all()[6].nativeName.normalized(QString::NormalizationForm_C),
              WhisperLanguage::all()[6].nativeName);
    EXPECT_EQ(codes(WhisperLanguage::pinned()),
              (QStringList{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")}));
    // The pinned French entry equals the table's entry at index 16 in every field.
    EXPECT_EQ(WhisperLanguage::pinned()[2], WhisperLanguage::all()[16]);
}

TEST(WhisperLanguage, OthersExcludePinnedAndSortByNativeNameInTheGivenLocale)
{
    const auto others = WhisperLanguage::others(QLocale(QStringLiteral("en_US")));
    // The 50 languages less the 3 pinned ones leave 47.
    ASSERT_EQ(others.size(), 47u);
    const QStringList c = codes(others);
    EXPECT_FALSE(c.contains(QStringLiteral("en")) || c.contains(QStringLiteral("de"))
                 || c.contains(QStringLiteral("fr")));
    // The order follows the native names under en_US collation, not the codes, which is why id
    // comes before ms and bs.
    EXPECT_EQ(c.mid(0, 4),
              (QStringList{QStringLiteral("af"), QStringLiteral("id"), QStringLiteral("ms"),
                           QStringLiteral("bs")}));
    // Accent-aware: Čeština sorts among the Cs (after Català, before Cymraeg), not after Z.
    EXPECT_GT(c.indexOf(QStringLiteral("cs")), c.indexOf(QStringLiteral("ca")));
    EXPECT_LT(c.indexOf(QStringLiteral("cs")), c.indexOf(QStringLiteral("cy")));
}

TEST(WhisperLanguage, EqualityTakesAllFieldsWhileIdentityIsTheCode)
{
    const WhisperLanguage a{QStringLiteral("xx"), QStringLiteral("One"), QStringLiteral("One")};
    const WhisperLanguage b{QStringLiteral("xx"), QStringLiteral("Two"), QStringLiteral("One")};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    // a and b are unequal yet share an id, so the set keeps both; anything that must treat them as
    // one language has to go by id().
    EXPECT_EQ(QSet<WhisperLanguage>({a, b}).size(), 2);
}
