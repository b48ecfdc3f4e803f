/*
 * Checks what a review shows: the bucket each candidate falls into, the size given for one item or
 * a group, and which items are kept because their paths overlap. Sizes are estimates that are
 * exact, a lower bound or unknown, and most cases follow how those three combine. A display takes
 * a size from the candidate itself or else from its `estimates`, and its totals must not count
 * nested or repeated paths twice.
 */
#include "KeltoFixtures.hpp"
#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "Reviews/KeltoReviewSafety.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Used to bring sums right up to the limit of the byte count and past it.
constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

// A size known in full, as opposed to the lower bound that `atLeast` makes.
KeltoSizeEstimate exact(std::uint64_t bytes) {
    return KeltoSizeEstimate(bytes, true);
}
KeltoSizeEstimate atLeast(std::uint64_t bytes) {
    return KeltoSizeEstimate(bytes, false);
}
const KeltoSizeEstimate unknown = KeltoSizeEstimate::unknown();

// Text for failure messages. The missing value is handled first because the last line dereferences
// the optional.
std::string describe(const KeltoSizeEstimate& estimate) {
    if (!estimate.bytes()) {
        return "unknown";
    }
    return std::to_string(*estimate.bytes()) + (estimate.complete() ? " complete" : " incomplete");
}

} // namespace

// Raw values are matched with their exact case, so "will be kept" finds nothing.
TEST(KeltoDisposition, RawValuesAndItems) {
    EXPECT_EQ(rawValue(KeltoDisposition::removable), "Can remove");
    EXPECT_EQ(rawValue(KeltoDisposition::personal), "Personal data");
    EXPECT_EQ(id(KeltoDisposition::kept), "Will be kept");
    EXPECT_EQ(allKeltoDispositions[0], KeltoDisposition::removable);
    EXPECT_EQ(allKeltoDispositions[2], KeltoDisposition::kept);
    EXPECT_EQ(fromRawValue<KeltoDisposition>("Will be kept"), KeltoDisposition::kept);
    EXPECT_EQ(fromRawValue<KeltoDisposition>("will be kept"), std::nullopt);

    // `selectable` decides first: without it an item is kept, even a personal one. Among
    // selectable items, settings and personal data go to the personal bucket and the other kinds
    // listed here are removable. Ownership varies between rows without changing the result.
    struct Case {
        bool selectable;
        KeltoDataKind kind;
        KeltoOwnership ownership;
        KeltoDisposition expected;
    } cases[] = {
        {true, KeltoDataKind::generated, KeltoOwnership::exclusive, KeltoDisposition::removable},
        {true, KeltoDataKind::application, KeltoOwnership::shared, KeltoDisposition::removable},
        {true, KeltoDataKind::settings, KeltoOwnership::exclusive, KeltoDisposition::personal},
        {true, KeltoDataKind::personal, KeltoOwnership::uncertain, KeltoDisposition::personal},
        {false, KeltoDataKind::personal, KeltoOwnership::exclusive, KeltoDisposition::kept},
        {false, KeltoDataKind::generated, KeltoOwnership::exclusive, KeltoDisposition::kept},
    };
    KeltoReviewDisplay display;
    for (const auto& c : cases) {
        // The number is the count of items so far, so the cases become "/i0" to "/i5" and the
        // results below can be recognized by path.
        KeltoCandidate item = makeCandidate("/i" + std::to_string(display.review.items.size()), c.selectable);
        item.dataKind = c.kind;
        item.ownership = c.ownership;
        EXPECT_EQ(item.disposition(), c.expected);
        display.review.items.push_back(item);
    }
    // A bucket keeps the order of the review, so cases 4 and 5 come back in that order.
    auto kept = display.items(KeltoDisposition::kept);
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_EQ(kept[0].url.path(), "/i4"); // the personal item that is not selectable too
    EXPECT_EQ(kept[1].url.path(), "/i5");
    auto personal = display.items(KeltoDisposition::personal);
    ASSERT_EQ(personal.size(), 2U);
    EXPECT_EQ(personal[0].url.path(), "/i2");
    EXPECT_EQ(display.items(KeltoDisposition::removable).size(), 2U);
}

TEST(KeltoSizeEstimate, InvariantAndTotal) {
    // Without a byte count the constructor drops the complete flag, so there is just one unknown
    // value to compare with.
    EXPECT_FALSE(KeltoSizeEstimate(std::nullopt, true).complete());
    EXPECT_EQ(KeltoSizeEstimate(std::nullopt, true), unknown);
    EXPECT_NE(exact(5), atLeast(5));

    // Known sizes are added up, and one unknown or incomplete part turns the sum into a lower
    // bound: 5 and unknown give at least 5. No parts at all give exactly 0, while only unknown
    // parts give unknown. A sum past the limit stays at the largest value and becomes incomplete;
    // one that just reaches it, as largest - 1 plus 1 does, is still exact.
    struct Case {
        std::vector<KeltoSizeEstimate> estimates;
        KeltoSizeEstimate expected;
    } cases[] = {
        {{}, exact(0)},
        {{unknown, unknown}, unknown},
        {{exact(5), unknown}, atLeast(5)},
        {{exact(5), exact(7)}, exact(12)},
        {{exact(5), atLeast(7)}, atLeast(12)},
        {{exact(largest), exact(1)}, atLeast(largest)},
        {{exact(largest - 1), exact(1)}, exact(largest)},
        {{exact(largest), exact(1), exact(3)}, atLeast(largest)},
        {{atLeast(largest), unknown, exact(largest)}, atLeast(largest)},
    };
    for (const auto& c : cases) {
        KeltoSizeEstimate total = KeltoSizeEstimate::total(c.estimates);
        EXPECT_EQ(total, c.expected) << describe(total);
    }
}

TEST(KeltoReviewDisplay, SizeOfOneItem) {
    KeltoReviewDisplay display;
    // The dot may be on either side: this key with "/./" is found by "/c/d" below, and the plain
    // key "/a/b" is found by "/a/b/../b".
    display.estimates.emplace(Url::file("/a/b"), exact(10));
    display.estimates.emplace(Url::file("/c/./d"), atLeast(4));

    KeltoCandidate measured = makeCandidate("/a/b");
    EXPECT_EQ(display.size(measured), exact(10));
    KeltoCandidate carried = measured;
    carried.sizeKnown = true;
    carried.bytes = 3;
    carried.sizeComplete = false;
    EXPECT_EQ(display.size(carried), atLeast(3));               // its own size wins over the measured one
    EXPECT_EQ(display.size(makeCandidate("/c/d")), atLeast(4)); // same standardized path
    EXPECT_EQ(display.size(makeCandidate("/a/b/../b")), exact(10));
    // An item nobody measured is unknown, not zero bytes.
    EXPECT_EQ(display.size(makeCandidate("/e")), unknown);
}

// An outer item already covers what lies inside it, so only the larger of its own size and the sum
// of the inner ones counts. With "/a" at 100 and "/a/b" at 30 the total is 100. With "/a/x" at 60
// and "/a/y" at 50 the inside comes to 110, more than the outer figure, so the total is only a
// lower bound of 110.
TEST(KeltoReviewDisplay, TotalOfNestedAndDuplicatePaths) {
    struct Item {
        const char* path;
        KeltoSizeEstimate size;
    };
    // The last cases repeat one path. There a later complete size replaces the earlier one even if
    // smaller, a later lower bound replaces it only if larger, and an unknown size never does: 50
    // followed by at least 70 gives at least 70, but followed by at least 10 it stays 50.
    struct Case {
        const char* name;
        std::vector<Item> items;
        KeltoSizeEstimate expected;
    } cases[] = {
        {"nothing", {}, exact(0)},
        {"outer exact and larger", {{"/a", exact(100)}, {"/a/b", exact(30)}}, exact(100)},
        {"inner listed first", {{"/a/b", exact(30)}, {"/a", exact(100)}}, exact(100)},
        {"outer smaller than inside", {{"/a", exact(20)}, {"/a/b", exact(30)}}, atLeast(30)},
        {"outer unknown", {{"/a", unknown}, {"/a/b", exact(30)}}, atLeast(30)},
        {"outer a lower bound, inner unknown", {{"/a", atLeast(100)}, {"/a/b", unknown}}, atLeast(100)},
        {"outer exact, inner unknown", {{"/a", exact(100)}, {"/a/b", unknown}}, exact(100)},
        {"both unknown", {{"/a", unknown}, {"/a/b", unknown}}, unknown},
        {"siblings sharing a name prefix", {{"/a/b", exact(1)}, {"/a/bc", exact(2)}}, exact(3)},
        {"trailing slash is the same key", {{"/a/b/", exact(5)}, {"/a/b", exact(5)}}, exact(5)},
        {"three levels", {{"/a", exact(10)}, {"/a/b", exact(50)}, {"/a/b/c", exact(60)}}, atLeast(60)},
        {"two inner items against their outer one",
         {{"/a", exact(100)}, {"/a/x", exact(60)}, {"/a/y", exact(50)}},
         atLeast(110)},
        {"nested and separate", {{"/a", exact(100)}, {"/a/b", exact(30)}, {"/z", exact(1)}}, exact(101)},
        {"the root holds everything",
         {{"/", exact(1000)}, {"/a", exact(10)}, {"/b/c", exact(20)}},
         exact(1000)},
        {"the root below what it holds", {{"/", exact(5)}, {"/a", exact(10)}}, atLeast(10)},
        {"saturating", {{"/a", exact(largest)}, {"/b", exact(2)}}, atLeast(largest)},
        {"later complete replaces a larger one", {{"/a", atLeast(90)}, {"/a", exact(10)}}, exact(10)},
        {"later smaller lower bound is ignored", {{"/a", exact(50)}, {"/a", atLeast(10)}}, exact(50)},
        {"later larger lower bound replaces", {{"/a", exact(50)}, {"/a", atLeast(70)}}, atLeast(70)},
        {"unknown never replaces", {{"/a", exact(50)}, {"/a/.", unknown}}, exact(50)},
        {"a lower bound replaces unknown", {{"/a", unknown}, {"/a", atLeast(1)}}, atLeast(1)},
    };
    for (const auto& c : cases) {
        KeltoReviewDisplay display;
        std::vector<KeltoCandidate> items;
        for (const Item& entry : c.items) {
            KeltoCandidate item = makeCandidate(entry.path);
            // The size travels on the candidate, so `estimates` can stay empty. For an unknown
            // size `bytes` is 0, and only `sizeKnown` tells that apart from an empty item.
            item.sizeKnown = entry.size.bytes().has_value();
            item.bytes = entry.size.bytes().value_or(0);
            item.sizeComplete = entry.size.complete();
            items.push_back(item);
        }
        display.review.items = items;
        KeltoSizeEstimate total = display.total(items);
        EXPECT_EQ(total, c.expected) << c.name << ": " << describe(total);
    }
}

TEST(KeltoReviewDisplay, TotalOfOneBucket) {
    KeltoReviewDisplay display;
    KeltoCandidate removable = makeCandidate("/a");
    KeltoCandidate personal = makeCandidate("/p");
    // The item stays selectable; otherwise it would land in the kept bucket whatever its kind.
    personal.dataKind = KeltoDataKind::personal;
    KeltoCandidate kept = makeCandidate("/k", false);
    display.review.items = {removable, personal, kept};
    // Three different sizes, so an item counted in the wrong bucket changes a total.
    display.estimates = {{removable.url, exact(3)}, {personal.url, exact(4)}, {kept.url, atLeast(5)}};
    EXPECT_EQ(display.total(KeltoDisposition::removable), exact(3));
    EXPECT_EQ(display.total(KeltoDisposition::personal), exact(4));
    EXPECT_EQ(display.total(KeltoDisposition::kept), atLeast(5));
}

// When two items overlap, whichever of them is selectable becomes kept and gets the overlap
// reason. Order, identifiers and paths stay as they were, so results can be matched to the input
// by index.
TEST(KeltoReviewSafety, RetainingOverlaps) {
    const std::string overlap = "Overlapping paths are listed separately. This item is kept so no other "
                                "listed data moves implicitly.";
    struct Item {
        const char* path;
        bool selectable;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        // False for an item that was not selectable to begin with: in "outer selectable, inner
        // kept" the inner one keeps its own reason, and only the outer one changes.
        std::vector<bool> keptForOverlap; // per item: became kept with the overlap reason
    } cases[] = {
        {"nothing", {}, {}},
        {"alone", {{"/x", true}}, {false}},
        {"outer selectable, inner kept", {{"/x", true}, {"/x/y", false}}, {true, false}},
        {"inner selectable, outer kept", {{"/x", false}, {"/x/y", true}}, {false, true}},
        {"same path twice", {{"/x", true}, {"/x/", true}}, {true, true}},
        {"same path spelled differently", {{"/x/y", true}, {"/x/z/../y", true}}, {true, true}},
        {"siblings sharing a name prefix", {{"/x/y", true}, {"/x/yz", true}}, {false, false}},
        {"a chain", {{"/a", true}, {"/b", true}, {"/b/c", true}, {"/d", true}}, {false, true, true, false}},
    };
    for (const auto& c : cases) {
        std::vector<KeltoCandidate> items;
        for (const Item& entry : c.items) {
            items.push_back(makeCandidate(entry.path, entry.selectable));
        }
        auto result = KeltoReviewSafety::retainingOverlaps(items);
        ASSERT_EQ(result.size(), items.size()) << c.name;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(result[i].id, items[i].id) << c.name;
            if (c.keptForOverlap[i]) {
                EXPECT_FALSE(result[i].selectable) << c.name << " " << i;
                EXPECT_EQ(result[i].reason, overlap) << c.name << " " << i;
                EXPECT_EQ(result[i].tree, items[i].tree);
                EXPECT_EQ(result[i].parent, items[i].parent);
                EXPECT_EQ(result[i].url, items[i].url);
            } else {
                EXPECT_EQ(result[i].selectable, items[i].selectable) << c.name << " " << i;
                EXPECT_EQ(result[i].reason, items[i].reason) << c.name << " " << i;
            }
        }
    }

    // Items with the same identifier are never compared.
    KeltoCandidate one = makeCandidate("/x");
    // Both entries are copies of one candidate and so share its identifier, which is why the equal
    // paths do not count. In "same path twice" above, two separate candidates are made and both
    // become kept.
    auto result = KeltoReviewSafety::retainingOverlaps({one, one});
    EXPECT_TRUE(result[0].selectable);
    EXPECT_TRUE(result[1].selectable);
}
