// The identifier rule, the group filtering and the exact Library locations built on them.
#include "Inspection/KeltoLocation.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace ostrel;

// An identifier needs at least two parts joined by single dots, made of ASCII letters, digits,
// hyphens and underscores. The first character may not be a hyphen or an underscore, though a
// later part may begin with one, as "a.-" shows.
TEST(KeltoIdentifier, Rule) {
    // Text is a std::string and not a C string because one case holds a zero byte in the middle.
    // Its length of 12 is given explicitly, or the text would end after "com.exa".
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"com.example.app", true},
        {"com.example.Tool-2_x", true},
        {"0.9", true},
        {"A.b", true},
        {"group.com.example.shared", true},
        {"", false},
        {"app", false},
        {".com.example", false},
        {"com..example", false},
        {"com.example.", false},
        {"-com.example", false},
        {"_com.example", false},
        {"com.exam ple", false},
        {"com.example/x", false},
        {"com.example\n", false},
        {std::string("com.exa\0mple", 12), false},
        {"com.exämple", false},
        {"com.example.\xFF", false},
        {"..", false},
        {"a.", false},
        {"a.-", true},
        {"com." + std::string(176, 'x'), true},  // 180 characters
        {"com." + std::string(177, 'x'), false}, // 181 characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeltoInspect::validIdentifier(c.text), c.valid) << c.text;
    }
}

// Invalid names are dropped, duplicates merged and the rest sorted, with at most 64 kept.
TEST(KeltoIdentifier, GroupFiltering) {
    EXPECT_EQ(KeltoInspect::filteredGroups({"b.group", "a.group", "a.group", "bad"}),
              (std::vector<std::string>{"a.group", "b.group"}));
    // Code-point order: upper case before lower case, digits before letters.
    EXPECT_EQ(KeltoInspect::filteredGroups({"b.x", "B.x", "9.x", "a..x"}),
              (std::vector<std::string>{"9.x", "B.x", "b.x"}));
    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i) {
        // Gives the 70 names from item1000 down to item931.
        many.push_back("group.item" + std::to_string(1000 - i));
    }
    auto kept = KeltoInspect::filteredGroups(many);
    // Sorting comes before the cut. As text, item1000 is first, followed by item931 up to item993,
    // which makes 1 + 63 names; item994 to item999 are lost. Cutting the input first would have
    // left item937 in second place.
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept.front(), "group.item1000"); // text order, not numeric
    EXPECT_EQ(kept[1], "group.item931");
    EXPECT_EQ(kept.back(), "group.item993");
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
}

// The order is part of the expectation, since the lists are compared element by element.
TEST(KeltoLocation, TenExactLocationsOfAValidIdentifier) {
    const std::vector<KeltoLocation> expected = {
        {"Library/Caches/com.example.Tool", KeltoCategory::cache},
        {"Library/Logs/com.example.Tool", KeltoCategory::log},
        {"Library/Preferences/com.example.Tool.plist", KeltoCategory::preferences},
        {"Library/Saved Application State/com.example.Tool.savedState", KeltoCategory::savedState},
        {"Library/Application Support/com.example.Tool", KeltoCategory::support},
        {"Library/Containers/com.example.Tool", KeltoCategory::container},
        {"Library/HTTPStorages/com.example.Tool", KeltoCategory::webData},
        {"Library/WebKit/com.example.Tool", KeltoCategory::webData},
        {"Library/Cookies/com.example.Tool.binarycookies", KeltoCategory::cookie},
        {"Library/Application Scripts/com.example.Tool", KeltoCategory::scripts},
    };
    auto locations = KeltoLocation::exact("com.example.Tool");
    EXPECT_EQ(locations, expected);
    for (std::size_t i = 0; i < locations.size(); ++i) {
        // Indexes 5 and 9 are the container and the application scripts.
        EXPECT_EQ(locations[i].removable(), i != 5 && i != 9) << locations[i].relative;
    }
    // These are joined into paths, so a slash or ".." must yield no location at all. The last one
    // has 4 + 177 = 181 characters, one over the limit.
    for (const std::string& bad : std::vector<std::string>{"", "app", ".com.example", "com.example/../x",
                                                           "com/example", "com." + std::string(177, 'x')}) {
        EXPECT_TRUE(KeltoLocation::exact(bad).empty()) << bad;
    }
}

TEST(KeltoLocation, RemovableByCategory) {
    const std::vector<std::pair<KeltoCategory, bool>> cases = {
        {KeltoCategory::application, true}, {KeltoCategory::cache, true},
        {KeltoCategory::log, true},         {KeltoCategory::preferences, true},
        {KeltoCategory::savedState, true},  {KeltoCategory::developer, true},
        {KeltoCategory::retained, false},   {KeltoCategory::support, true},
        {KeltoCategory::container, false},  {KeltoCategory::groupContainer, false},
        {KeltoCategory::webData, true},     {KeltoCategory::cookie, true},
        {KeltoCategory::scripts, false},    {KeltoCategory::launchAgent, false},
    };
    // A new category makes this fail until it is given a row in the table.
    ASSERT_EQ(cases.size(), allKeltoCategories.size());
    for (const auto& [category, removable] : cases) {
        // The path is the same for every row, so the category alone decides.
        EXPECT_EQ((KeltoLocation{"Library/x", category}.removable()), removable) << rawValue(category);
    }
}
