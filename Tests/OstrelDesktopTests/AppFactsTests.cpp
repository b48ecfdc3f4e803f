/*
 * Builds small application bundles in a temporary folder and checks which facts AppFacts reads
 * from their property lists. One list mixes text with other value types, damaged lists must give
 * an error together with fallback names, and executable paths are mapped to their bundle. The last
 * test reads a bundle found through the macro OSTREL_WRITTEN_BUNDLE, so the build has to define it
 * and produce that bundle first.
 */
#include "OstrelDesktop/AppFacts.hpp"
#include "TestSupport/TempDir.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// CFBundleVersion is an integer here and the first test depends on it: written as a string it
// would be read as 27 and the check for a missing value would fail.
const char* infoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.example.kelto</string>
  <key>CFBundleShortVersionString</key><string>1.4</string>
  <key>CFBundleVersion</key><integer>27</integer>
  <key>CFBundleName</key><string>Kelto</string>
  <key>OstrelTallixEndpoint</key><string>https://stats.example.com/base</string>
  <key>OstrelTallixKey</key><string></string>
  <key>OstrelReviewLibrary</key><true/>
</dict>
</plist>
)";

TEST(AppFacts, ReadsTheBundlesOwnPropertyListTextsOnly) {
    testing::TempDir home;
    home.write("Kelto.app/Contents/Info.plist", infoPlist);
    AppFacts facts = AppFacts::readBundle(Url::file(home / "Kelto.app"));
    EXPECT_FALSE(facts.loadError());
    EXPECT_EQ(facts.bundleIdentifier(), "com.example.kelto");
    EXPECT_EQ(facts.appIdentifier(), "com.example.kelto");
    EXPECT_EQ(facts.shortVersion(), "1.4");
    EXPECT_FALSE(facts.buildVersion()) << "a value that is not text counts as missing";
    EXPECT_EQ(facts.displayName(), "Kelto");
    EXPECT_EQ(facts.statisticsEndpoint(), "https://stats.example.com/base");
    EXPECT_EQ(facts.statisticsKey(), "");
    EXPECT_EQ(facts.privacyPolicyUrl(), "");
    // Keys are matched by name, whatever type the value has: OstrelReviewLibrary holds a boolean
    // and still counts.
    EXPECT_TRUE(facts.hasKeyWithPrefix("OstrelReview"));
    EXPECT_FALSE(facts.hasKeyWithPrefix("OstrelReviewX"));
}

TEST(AppFacts, AMissingOrDamagedListGivesNoFactsAndASentence) {
    testing::TempDir home;
    home.write("Broken.app/Contents/Info.plist", "<plist><dict><key>x</key>");
    home.write("Array.app/Contents/Info.plist", "<plist><array/></plist>");
    // Three ways to fail: no file at all, XML that stops inside an open dictionary, and
    // well-formed XML whose root is an array.
    for (const char* bundle : {"Missing.app", "Broken.app", "Array.app"}) {
        AppFacts facts = AppFacts::readBundle(Url::file(home / bundle));
        EXPECT_TRUE(facts.loadError()) << bundle;
        EXPECT_TRUE(facts.info().empty()) << bundle;
        EXPECT_EQ(facts.appIdentifier(), "ostrel") << bundle;
        EXPECT_EQ(facts.displayName(), "Ostrel") << bundle;
    }
}

TEST(AppFacts, TheBundleOfAProgramIsFoundOnlyInTheBundleLayout) {
    EXPECT_EQ(AppFacts::bundleOfExecutable(Url::file("/opt/Ostrel Kelto.app/Contents/MacOS/ostrel-kelto")),
              Url::file("/opt/Ostrel Kelto.app"));
    EXPECT_FALSE(AppFacts::bundleOfExecutable(Url::file("/usr/bin/ostrel-kelto")));
    // The layout matches, but no folder stands before Contents, so there is no bundle to return.
    EXPECT_FALSE(AppFacts::bundleOfExecutable(Url::file("/Contents/MacOS/ostrel-kelto")));
}

} // namespace
} // namespace ostrel

namespace ostrel {
namespace {

TEST(AppFacts, ReadsTheListTheBuildWrites) {
    AppFacts facts = AppFacts::readBundle(Url::file(OSTREL_WRITTEN_BUNDLE));
    ASSERT_FALSE(facts.loadError()) << *facts.loadError();
    EXPECT_EQ(facts.bundleIdentifier(), "com.example.written");
    EXPECT_EQ(facts.displayName(), "Ostrel Kelto");
    EXPECT_EQ(facts.shortVersion(), "1.4");
    EXPECT_EQ(facts.buildVersion(), "27");
    EXPECT_EQ(facts.statisticsEndpoint(), "https://stats.example.com/a;b");
    // An ampersand or less-than sign pasted unescaped into the XML would damage the list, so this
    // value shows that writing and reading it cancel out.
    EXPECT_EQ(facts.statisticsKey(), "k&<>\"'");
    EXPECT_EQ(facts.privacyPolicyUrl(), "");
}

} // namespace
} // namespace ostrel
