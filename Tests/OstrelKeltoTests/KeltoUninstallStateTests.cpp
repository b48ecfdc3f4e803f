#include "FakeKeltoService.hpp"
#include "OstrelKelto/KeltoUninstallState.hpp"
#include "OstrelPlatform/Text.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::fakeApplication;

std::vector<std::string> paths(const std::vector<KeltoApplication>& apps) {
    std::vector<std::string> out;
    for (const KeltoApplication& app : apps) {
        out.push_back(app.url.path());
    }
    return out;
}

/// Pins the collation locale for one test and gives the environment's back afterwards.
struct CollationLocale {
    explicit CollationLocale(const std::string& locale) { platform::setCollationLocale(locale); }
    ~CollationLocale() { platform::setCollationLocale(""); }
};

struct SortTest : ::testing::Test {
    CollationLocale locale{"en_US"};
};

TEST_F(SortTest, SizeOrdersPutCompleteEstimatesFirst) {
    const KeltoApplication tiny = fakeApplication("/A/Tiny.app", "Tiny");
    const KeltoApplication bound = fakeApplication("/A/Bound.app", "Bound");
    const KeltoApplication alpha = fakeApplication("/A/Alpha.app", "Alpha"); // a lower bound too
    const KeltoApplication missing = fakeApplication("/A/Missing.app", "Missing");
    const KeltoApplication large = fakeApplication("/A/Large.app", "Large");
    const std::map<Url, KeltoSizeEstimate> sizes = {
        {tiny.url, KeltoSizeEstimate(1, true)},
        {bound.url, KeltoSizeEstimate(10'000'000'000, false)},
        {alpha.url, KeltoSizeEstimate(5, false)},
        {large.url, KeltoSizeEstimate(900, true)},
    };
    const std::vector<KeltoApplication> apps = {missing, bound, tiny, alpha, large};
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::sizeDescending, apps, sizes)),
              (std::vector<std::string>{"/A/Large.app", "/A/Tiny.app", "/A/Alpha.app", "/A/Bound.app",
                                        "/A/Missing.app"}));
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::sizeAscending, apps, sizes)),
              (std::vector<std::string>{"/A/Tiny.app", "/A/Large.app", "/A/Alpha.app", "/A/Bound.app",
                                        "/A/Missing.app"}));
}

TEST_F(SortTest, NamesGoByCollationThenTextThenPath) {
    const std::vector<KeltoApplication> apps = {
        fakeApplication("/B/App 10.app", "App 10"), fakeApplication("/A/app 2.app", "app 2"),
        fakeApplication("/B/App 2.app", "App 2"),   fakeApplication("/C/Zed.app", "Zed"),
        fakeApplication("/A/Zed.app", "Zed"),       fakeApplication("/A/Émile.app", "Émile"),
    };
    // Digits by value, case after the letters; "App 2" and "app 2" by their text; equal names by path.
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::nameAscending, apps, {})),
              (std::vector<std::string>{"/B/App 2.app", "/A/app 2.app", "/B/App 10.app", "/A/Émile.app",
                                        "/A/Zed.app", "/C/Zed.app"}));
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::nameDescending, apps, {})),
              (std::vector<std::string>{"/A/Zed.app", "/C/Zed.app", "/A/Émile.app", "/B/App 10.app",
                                        "/A/app 2.app", "/B/App 2.app"}));
    // The selection order: the same names, equal names by path.
    EXPECT_EQ(paths(keltoSelectionOrder(apps)),
              paths(keltoSorted(KeltoApplicationSort::nameAscending, apps, {})));
}

TEST(KeltoSortLocale, TheCLocaleSortsByTheRootCollationNotByBytes) {
    CollationLocale locale{"C"};
    const std::vector<KeltoApplication> apps = {
        fakeApplication("/A/Beta.app", "Beta"), fakeApplication("/A/alpha.app", "alpha"),
        fakeApplication("/A/item10.app", "item10"), fakeApplication("/A/item9.app", "item9")};
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::nameAscending, apps, {})),
              (std::vector<std::string>{"/A/alpha.app", "/A/Beta.app", "/A/item9.app", "/A/item10.app"}));
}

TEST(KeltoUninstallState, RawValuesRoundTripAndRejectNearMisses) {
    for (KeltoApplicationSort sort : allKeltoApplicationSorts) {
        EXPECT_EQ(fromRawValue<KeltoApplicationSort>(rawValue(sort)), sort);
    }
    for (KeltoUninstallPhase phase : allKeltoUninstallPhases) {
        EXPECT_EQ(fromRawValue<KeltoUninstallPhase>(rawValue(phase)), phase);
    }
    EXPECT_EQ(fromRawValue<KeltoApplicationSort>("Name (A-Z)"), std::nullopt); // hyphen-minus
    EXPECT_EQ(fromRawValue<KeltoUninstallPhase>("attention"), std::nullopt);
    EXPECT_EQ(rawValue(KeltoUninstallPhase::attention), "Needs attention");
}

TEST(KeltoUninstallState, KeysAreStandardizedPathsWithLinksLeftAlone) {
    EXPECT_EQ(keltoApplicationKey(Url::file("/Applications/./Tools/../Notes.app")),
              "/Applications/Notes.app");
    EXPECT_EQ(keltoApplicationKey(Url::file("/Applications//Notes.app/")), "/Applications/Notes.app");
}

} // namespace
} // namespace ostrel
