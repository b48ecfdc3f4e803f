/*
 * Checks the locale-aware comparison, the small UTF-8 helpers and the text form of Uuid.
 */
#include "OstrelPlatform/Text.hpp"
#include "OstrelPlatform/Uuid.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace platform = ostrel::platform;

TEST(Text, LocalizedOrderComparesNumbersByValueAndIgnoresCase) {
    // The order depends on the collation locale, so it is fixed first and set again at the end for
    // later tests. By number 9 comes before 10, while a comparison by characters would put "App
    // 10" ahead of "App 2".
    platform::setCollationLocale("en_US");
    std::vector<std::string> names = {"App 10", "app 9", "Zeta", "alpha", "App 2"};
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return platform::localizedStandardCompare(a, b) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "App 2", "app 9", "App 10", "Zeta"}));
    EXPECT_EQ(platform::localizedStandardCompare("File", "file"), 0);
    platform::setCollationLocale("");
}

TEST(Text, UnicodeHelpers) {
    EXPECT_TRUE(platform::isValidUtf8("Zoë"));
    EXPECT_FALSE(platform::isValidUtf8(std::string("a\xFF", 2)));
    // C3 announces a second byte that never comes.
    EXPECT_FALSE(platform::isValidUtf8(std::string("\xC3", 1)));
    EXPECT_TRUE(platform::caseInsensitiveEqual("COM.Example.App", "com.example.app"));
    EXPECT_EQ(platform::lettersAndNumbers(platform::lowercased("Acme Tools 2")), "acmetools2");
    EXPECT_EQ(platform::lettersAndNumbers(platform::lowercased("Zoë-App")), "zoëapp");
    // These are four bytes and three code points, but two characters as a reader sees them.
    EXPECT_EQ(platform::characterCount("e\xCC\x81x"), 2u); // e + combining acute, x
}

TEST(Uuid, TextIsUpperCaseAndParses) {
    auto id = ostrel::Uuid::random();
    auto text = id.string();
    EXPECT_EQ(text.size(), 36u);
    // Position 14 opens the third group and holds the version, which is 4 for random identifiers.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(ostrel::Uuid::parse(text), id);
    EXPECT_EQ(ostrel::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->string(),
              "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The dashes are required, although lower case is accepted.
    EXPECT_FALSE(ostrel::Uuid::parse("E621E1F8C36C495A93FC0C247A3E6E5F"));
    EXPECT_NE(ostrel::Uuid::random(), id);
}
