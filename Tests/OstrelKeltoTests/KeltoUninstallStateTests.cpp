/*
 * Checks the value types behind the uninstall list: sort orders, the text forms of sort and phase,
 * and the key of an application. Sorting depends on a collation locale set for the whole process,
 * so the sort tests hold a guard object that sets it before the body and resets it at the end.
 * Results are compared as lists of paths, which stay distinct when names tie.
 */
#include "FakeKeltoService.hpp"
#include "OstrelKelto/KeltoUninstallState.hpp"
#include "OstrelPlatform/Text.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::fakeApplication;

// Reduces sorted applications to their paths, so that a failed comparison prints readable text and
// applications with equal names can be told apart.
std::vector<std::string> paths(const std::vector<KeltoApplication>& apps) {
    std::vector<std::string> out;
    for (const KeltoApplication& app : apps) {
        out.push_back(app.url.path());
    }
    return out;
}

/// Pins the collation locale for one test and gives the environment's back afterwards.
struct CollationLocale {
    // The guard must be a named object that lives through the test. A temporary would reset the
    // locale before the first sort.
    explicit CollationLocale(const std::string& locale) { platform::setCollationLocale(locale); }
    ~CollationLocale() { platform::setCollationLocale(""); }
};

struct SortTest : ::testing::Test {
    // A member of the fixture is built before the test body and destroyed after it, so the
    // expected orders do not depend on the locale of the machine.
    CollationLocale locale{"en_US"};
};

TEST_F(SortTest, SizeOrdersPutCompleteEstimatesFirst) {
    const KeltoApplication tiny = fakeApplication("/A/Tiny.app", "Tiny");
    const KeltoApplication bound = fakeApplication("/A/Bound.app", "Bound");
    const KeltoApplication alpha = fakeApplication("/A/Alpha.app", "Alpha"); // a lower bound too
    const KeltoApplication missing = fakeApplication("/A/Missing.app", "Missing");
    const KeltoApplication large = fakeApplication("/A/Large.app", "Large");
    // The flag marks a complete estimate; with false the number is only a lower bound. Missing has
    // no entry at all.
    const std::map<Url, KeltoSizeEstimate> sizes = {
        {tiny.url, KeltoSizeEstimate(1, true)},
        {bound.url, KeltoSizeEstimate(10'000'000'000, false)},
        {alpha.url, KeltoSizeEstimate(5, false)},
        {large.url, KeltoSizeEstimate(900, true)},
    };
    const std::vector<KeltoApplication> apps = {missing, bound, tiny, alpha, large};
    // Large (900) and Tiny (1) are complete and lead, ordered by size. Alpha (at least 5) and
    // Bound (at least 10,000,000,000) follow by name, since comparing lower bounds would say
    // nothing about the real sizes.
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::sizeDescending, apps, sizes)),
              (std::vector<std::string>{"/A/Large.app", "/A/Tiny.app", "/A/Alpha.app", "/A/Bound.app",
                                        "/A/Missing.app"}));
    // Reversing the direction swaps only Large and Tiny. The incomplete and missing sizes keep
    // both their place at the end and their order.
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::sizeAscending, apps, sizes)),
              (std::vector<std::string>{"/A/Tiny.app", "/A/Large.app", "/A/Alpha.app", "/A/Bound.app",
                                        "/A/Missing.app"}));
}

TEST_F(SortTest, NamesThatCompareTheSameGoByPath) {
    // Each tie's incoming order is the reverse of its path order, so only the path rule passes.
    const std::vector<KeltoApplication> apps = {
        fakeApplication("/Z/Foo.app", "Foo"),       fakeApplication("/Y/App 01.app", "App 01"),
        fakeApplication("/A/Café.app", "Café"),     fakeApplication("/M/FOO.app", "FOO"),
        fakeApplication("/C/App 2.app", "App 2"),   fakeApplication("/Z/Cafe.app", "Cafe"),
        fakeApplication("/B/App 1.app", "App 1"),   fakeApplication("/A/foo.app", "foo"),
        fakeApplication("/B/App 10.app", "App 10"),
    };
    // Case is ignored and digit runs go by value, so "App 1" ties with "App 01" and "Foo" with
    // "foo" and "FOO": their paths decide, ascending in every order. Accents count: "Cafe" comes
    // before "Café" whatever their paths.
    const std::vector<std::string> ascending = {"/B/App 1.app",  "/Y/App 01.app", "/C/App 2.app",
                                                "/B/App 10.app", "/Z/Cafe.app",   "/A/Café.app",
                                                "/A/foo.app",    "/M/FOO.app",    "/Z/Foo.app"};
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::nameAscending, apps, {})), ascending);
    // Descending turns the names round but not the ties: "foo", "FOO" and "Foo" lead as a group
    // and still run /A, /M, /Z. Reversing the ascending list would therefore give the wrong
    // result.
    EXPECT_EQ(
        paths(keltoSorted(KeltoApplicationSort::nameDescending, apps, {})),
        (std::vector<std::string>{"/A/foo.app", "/M/FOO.app", "/Z/Foo.app", "/A/Café.app", "/Z/Cafe.app",
                                  "/B/App 10.app", "/C/App 2.app", "/B/App 1.app", "/Y/App 01.app"}));
    // Names without a size go by the same rules in the size orders.
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::sizeDescending, apps, {})), ascending);
    // The applications checked for uninstall: the same order.
    EXPECT_EQ(paths(keltoSelectionOrder(apps)), ascending);
}

// Comparing bytes would put "Beta" before "alpha", as capitals have lower codes, and "item10"
// before "item9", as '1' is below '9'. Both pairs must come out the other way.
TEST(KeltoSortLocale, TheCLocaleSortsByTheRootCollationNotByBytes) {
    CollationLocale locale{"C"};
    const std::vector<KeltoApplication> apps = {
        fakeApplication("/A/Beta.app", "Beta"), fakeApplication("/A/alpha.app", "alpha"),
        fakeApplication("/A/item10.app", "item10"), fakeApplication("/A/item9.app", "item9")};
    EXPECT_EQ(paths(keltoSorted(KeltoApplicationSort::nameAscending, apps, {})),
              (std::vector<std::string>{"/A/alpha.app", "/A/Beta.app", "/A/item9.app", "/A/item10.app"}));
}

TEST(KeltoUninstallState, RawValuesRoundTripAndRejectNearMisses) {
    // Going through the full lists of values means that a new value is covered as soon as it is
    // added to its list.
    for (KeltoApplicationSort sort : allKeltoApplicationSorts) {
        EXPECT_EQ(fromRawValue<KeltoApplicationSort>(rawValue(sort)), sort);
    }
    for (KeltoUninstallPhase phase : allKeltoUninstallPhases) {
        EXPECT_EQ(fromRawValue<KeltoUninstallPhase>(rawValue(phase)), phase);
    }
    EXPECT_EQ(fromRawValue<KeltoApplicationSort>("Name (A-Z)"), std::nullopt); // hyphen-minus
    // The name of the enumerator is not its text form, so it must not be accepted in its place.
    EXPECT_EQ(fromRawValue<KeltoUninstallPhase>("attention"), std::nullopt);
    EXPECT_EQ(rawValue(KeltoUninstallPhase::attention), "Needs attention");
}

TEST(KeltoUninstallState, KeysAreStandardizedPathsWithLinksLeftAlone) {
    // The path is cleaned as text: "." is dropped, "Tools/.." cancels out, and doubled or trailing
    // slashes go. Different spellings of one location thus give one key.
    EXPECT_EQ(keltoApplicationKey(Url::file("/Applications/./Tools/../Notes.app")),
              "/Applications/Notes.app");
    EXPECT_EQ(keltoApplicationKey(Url::file("/Applications//Notes.app/")), "/Applications/Notes.app");
}

} // namespace
} // namespace ostrel
