/*
 * Checks three lookups of the theme code: from an application identifier to its product, from a
 * theme colour to the shade of an appearance, and from a stored word to a forced appearance. The
 * first two run tables of cases through one loop, so a new case is one more row. In each lookup
 * the input that matches nothing has its own defined result, and the tests pin that down as firmly
 * as the matches.
 */
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ApplicationLook.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Matching is case-sensitive and is not a prefix test: "com.ostrel.kelto.review" gives kelto,
// while "com.ostrel.keltox" and "com.ostrel.Kelto" fall to arvo.
TEST(AppTheme, ProductResolution) {
    struct Case {
        std::optional<std::string> identifier;
        AppProduct expected;
    };
    const Case cases[] = {
        {std::string("com.ostrel.kelto"), AppProduct::kelto},
        {std::string("com.ostrel.kelto.review"), AppProduct::kelto},
        {std::string("com.ostrel.keltox"), AppProduct::arvo},
        {std::string("com.ostrel.Kelto"), AppProduct::arvo},
        {std::string("com.ostrel.arvo.review"),
         AppProduct::arvo}, // matches only exactly: falls to the first case
        {std::string("com.ostrel.brisa.review"), AppProduct::arvo},
        {std::string("com.ostrel.cendra.review"), AppProduct::cendra},
        {std::string(""), AppProduct::arvo},
        {std::nullopt, AppProduct::arvo},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(resolveAppProduct(entry.identifier), entry.expected) << entry.identifier.value_or("(none)");
    }
    EXPECT_EQ(appProductFromRaw("kelto"), AppProduct::kelto);
    EXPECT_EQ(appProductFromRaw("Kelto"), std::nullopt);
    EXPECT_EQ(appProductFromRaw(""), std::nullopt);
}

TEST(AppTheme, KeltoColoursInBothAppearances) {
    struct Case {
        ThemeColor color;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {AppTheme::controlAccent(AppProduct::kelto), QColor(0x16, 0x73, 0x67), QColor(0x23, 0x89, 0x79)},
        {AppTheme::accent(AppProduct::kelto), QColor(0x16, 0x73, 0x67), QColor(0x73, 0xD5, 0xC7)},
        {AppTheme::warning(), QColor::fromRgbF(0.58F, 0.28F, 0.04F), QColor::fromRgbF(1.0F, 0.65F, 0.30F)},
    };
    // Both sides go through rgb(), which gives 8-bit channels and leaves alpha out, so a colour
    // built from fractions can be compared exactly.
    for (const Case& entry : cases) {
        EXPECT_EQ(entry.color.resolve(Appearance::light).rgb(), entry.light.rgb());
        EXPECT_EQ(entry.color.resolve(Appearance::dark).rgb(), entry.dark.rgb());
        // An appearance that is neither takes the light value.
        EXPECT_EQ(entry.color.resolve(std::nullopt).rgb(), entry.light.rgb());
        EXPECT_EQ(entry.color.resolve(darkPalette()).rgb(), entry.dark.rgb());
        EXPECT_EQ(entry.color.resolve(lightPalette()).rgb(), entry.light.rgb());
    }
    EXPECT_EQ(AppTheme::accent(AppProduct::kelto, true).rgb(), QColor(0x73, 0xD5, 0xC7).rgb());
    EXPECT_EQ(AppTheme::accent(AppProduct::kelto, false).rgb(), QColor(0x16, 0x73, 0x67).rgb());
    // The two accents may part only in the dark: kelto has 167367 for both in the light, but
    // 73D5C7 against 238979 in the dark.
    for (AppProduct product : allAppProducts) {
        EXPECT_EQ(AppTheme::accent(product).resolve(Appearance::light).rgb(),
                  AppTheme::controlAccent(product).resolve(Appearance::light).rgb());
    }
}

TEST(AppTheme, SchemeTakesOnlyTheExactWords) {
    EXPECT_EQ(AppTheme::scheme("light"), Appearance::light);
    EXPECT_EQ(AppTheme::scheme("dark"), Appearance::dark);
    // The trailing space in "dark " shows that the word is not trimmed before it is compared.
    for (const char* other : {"Dark", "system", "", "LIGHT", "dark "}) {
        EXPECT_EQ(AppTheme::scheme(other), std::nullopt) << other;
    }
}

} // namespace
} // namespace ostrel
