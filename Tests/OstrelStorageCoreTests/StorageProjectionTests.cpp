/*
 * Checks how an inventory is turned into the view of one folder: rows by page, breadcrumbs, a
 * two-ring disk map, large files and the lookup of a wedge by angle. A builder makes inventories
 * in memory, so no disk is read and the expected order and angles can be worked out from the sizes
 * given. A test first adds nodes, parents before children, then calls the summing step once, and
 * only then asks for projections. The arguments after the focus and the metric are the wedge
 * budget, the page limit and the row offset. Name order depends on the collation locale, which the
 * fixture sets around each test.
 */
#include "OstrelPlatform/Text.hpp"
#include "OstrelStorageCore/StorageProjection.hpp"
#include "StorageScanTestSupport.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::testing::numbered;

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// Builds inventories by hand: folders carry the sums of their children once `finish()` ran.
class InventoryBuilder {
public:
    // The root takes id 0, so tests pass 0 as the parent of top-level entries.
    InventoryBuilder() { add(std::nullopt, "/scan", StorageKind::directory, 0); }

    // Ids are positions in `inventory.nodes`, and the parent must already be there, so a parent's
    // id is smaller than its children's. `finish()` relies on this. Without an allocated size the
    // logical size serves for both metrics.
    std::int64_t add(std::optional<std::int64_t> parent, const std::string& name, StorageKind kind,
                     std::uint64_t logical, std::optional<std::uint64_t> allocated = std::nullopt) {
        StorageNode node;
        node.id = static_cast<std::int64_t>(inventory.nodes.size());
        node.parentID = parent;
        node.url =
            parent ? inventory.nodes[static_cast<std::size_t>(*parent)].url.appending(name) : Url::file(name);
        node.kind = kind;
        node.logicalBytes = logical;
        node.allocatedBytes = allocated.value_or(logical);
        // The parent is reached by index each time and not through a kept reference, because the
        // `push_back` below may move the whole vector.
        if (parent) {
            inventory.nodes[static_cast<std::size_t>(*parent)].children.push_back(node.id);
        }
        inventory.nodes.push_back(node);
        return node.id;
    }

    std::int64_t file(std::int64_t parent, const std::string& name, std::uint64_t bytes) {
        return add(parent, name, StorageKind::file, bytes);
    }
    std::int64_t folder(std::int64_t parent, const std::string& name) {
        return add(parent, name, StorageKind::directory, 0);
    }

    // The reference is good only until the next `add`, which may reallocate the nodes.
    StorageNode& node(std::int64_t id) { return inventory.nodes[static_cast<std::size_t>(id)]; }

    // Replaces the sizes of nodes that have children by the sums over those children. The result
    // refers to the builder's own inventory, so the builder must outlive its use.
    const StorageInventory& finish() {
        // Backwards, because children have larger ids than their parent: each folder's sum is
        // final before the parent adds it. For root 0, "docs" 1 and a 10-byte file 2, node 1
        // becomes 10 first and then node 0.
        for (auto i = inventory.nodes.size(); i-- > 0;) {
            auto& node = inventory.nodes[i];
            // Files and empty folders keep the sizes they were added with.
            if (node.children.empty()) {
                continue;
            }
            // The own size is dropped first, so a second `finish()` gives the same sums instead of
            // doubling them.
            node.logicalBytes = 0;
            node.allocatedBytes = 0;
            for (auto child : node.children) {
                node.logicalBytes = saturatingAdd(
                    node.logicalBytes, inventory.nodes[static_cast<std::size_t>(child)].logicalBytes);
                node.allocatedBytes = saturatingAdd(
                    node.allocatedBytes, inventory.nodes[static_cast<std::size_t>(child)].allocatedBytes);
            }
        }
        return inventory;
    }

    StorageInventory inventory;
};

std::vector<std::string> names(const std::vector<StorageNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes) {
        out.push_back(node.name());
    }
    return out;
}

class StorageProjectionTest : public ::testing::Test {
protected:
    // The locale is pinned so that the name order the tests expect does not depend on the
    // machine's settings.
    void SetUp() override { platform::setCollationLocale("en_US"); }
    void TearDown() override { platform::setCollationLocale(""); }
};

// Checks that sector ids equal their positions in the list, across both rings.
void expectRingsClose(const StorageProjection& projection) {
    for (std::size_t i = 0; i < projection.sectors.size(); ++i) {
        EXPECT_EQ(projection.sectors[i].id, static_cast<std::int64_t>(i));
    }
}

} // namespace

TEST_F(StorageProjectionTest, FocusFallsBackToTheRoot) {
    InventoryBuilder b;
    auto docs = b.folder(0, "docs");
    auto paper = b.file(docs, "paper.pdf", 10);
    const auto& inventory = b.finish();
    // The nodes are 0, 1 and 2, so 3 is the first id past the end; the others probe a negative id
    // and the largest one.
    for (std::int64_t id : {std::int64_t{-1}, std::int64_t{3}, INT64_MAX}) {
        EXPECT_EQ(inventory.projection(id, StorageMetric::logical, 256, 500, 0).nodeID, 0);
    }
    // A file is a valid focus and does not fall back to the root. It has nothing to list, but its
    // breadcrumbs still lead down to the file itself.
    auto inFile = inventory.projection(paper, StorageMetric::logical, 256, 500, 0);
    EXPECT_EQ(inFile.nodeID, paper);
    EXPECT_TRUE(inFile.rows.empty());
    EXPECT_EQ(inFile.rowCount, 0);
    EXPECT_TRUE(inFile.sectors.empty());
    EXPECT_TRUE(inFile.largeFiles.empty());
    EXPECT_EQ(names(inFile.breadcrumbs), (std::vector<std::string>{"scan", "docs", "paper.pdf"}));
}

TEST_F(StorageProjectionTest, EmptyFolder) {
    InventoryBuilder b;
    auto a = b.folder(0, "a");
    auto empty = b.folder(a, "empty");
    b.file(0, "other", 5);
    // The sibling "other" has bytes, so anything listed here would have come from outside the
    // focused folder.
    auto projection = b.finish().projection(empty, StorageMetric::logical, 256, 500, 0);
    EXPECT_TRUE(projection.rows.empty());
    EXPECT_EQ(projection.rowCount, 0);
    EXPECT_EQ(projection.rowOffset, 0);
    EXPECT_TRUE(projection.sectors.empty());
    EXPECT_TRUE(projection.largeFiles.empty());
    EXPECT_EQ(names(projection.breadcrumbs), (std::vector<std::string>{"scan", "a", "empty"}));
}

// Offsets snap down to the start of a page and never pass the last page; limits are held between 1
// and 500. With 1234 rows the last page starts at 1000 and has 234 rows, so offset 1999 ends
// there, and 730 becomes 500.
TEST_F(StorageProjectionTest, Pages) {
    InventoryBuilder b;
    for (int i = 0; i < 1234; ++i) {
        // Sizes fall by one per file, so the row at position k is the file numbered k. The check
        // of the first row below depends on that.
        b.file(0, numbered("f", static_cast<std::size_t>(i)), 5000 - static_cast<std::uint64_t>(i));
    }
    const auto& inventory = b.finish();
    // Limit 0 acts as 1, so offset 7 stays 7 and gives one row. Limit 1000 acts as 500: offset 600
    // gives 500, where pages of 1000 would have given 0. The extreme offsets must be clamped
    // without overflowing.
    struct Case {
        std::int64_t limit, offset, wantOffset;
        std::size_t wantRows;
    } cases[] = {
        {500, 0, 0, 500},
        {500, 500, 500, 500},
        {500, 1000, 1000, 234},
        {500, 1999, 1000, 234},
        {500, 730, 500, 500},
        {500, -600, 0, 500},
        {0, 7, 7, 1},
        {1000, 600, 500, 500},
        {500, INT64_MAX, 1000, 234},
        {500, INT64_MIN, 0, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.offset));
        auto projection = inventory.projection(0, StorageMetric::logical, 256, c.limit, c.offset);
        EXPECT_EQ(projection.rowCount, 1234);
        EXPECT_EQ(projection.rowOffset, c.wantOffset);
        ASSERT_EQ(projection.rows.size(), c.wantRows);
        EXPECT_EQ(projection.rows.front().name(), numbered("f", static_cast<std::size_t>(c.wantOffset)));
    }
}

TEST_F(StorageProjectionTest, MapOrderIsBySizeThenNameThenListing) {
    InventoryBuilder b;
    for (const char* name : {"zero-b", "file10", "Zero-a", "big", "file2", "File3", "b", "B"}) {
        std::string text = name;
        // The two names with "ero" at position 1 get 0 bytes, "big" gets 100 and the rest tie at
        // 7, which leaves their order to the name comparison.
        std::uint64_t bytes = text == "big" ? 100 : text.rfind("ero") == 1 ? 0 : 7;
        b.file(0, text, bytes);
    }
    auto projection = b.finish().projection(0, StorageMetric::logical, 256, 500, 0);
    // Case is ignored and digits compare by value; "b" and "B" are equal and keep listing order.
    EXPECT_EQ(names(projection.rows),
              (std::vector<std::string>{"big", "b", "B", "file2", "File3", "file10", "Zero-a", "zero-b"}));
    // Empty entries are listed but get no wedge.
    EXPECT_EQ(projection.sectors.size(), 6u);
    for (const auto& sector : projection.sectors) {
        EXPECT_GT(sector.bytes, 0u);
    }
}

TEST_F(StorageProjectionTest, MetricSwitchReordersButKeepsTheRows) {
    // The two metrics rank these files differently: "tiny" has the fewest logical bytes, 10, but
    // the most allocated ones, 40960.
    InventoryBuilder b;
    b.add(0, "dense", StorageKind::file, 100, 4096);
    b.add(0, "sparse", StorageKind::file, 1'000'000, 8192);
    b.add(0, "tiny", StorageKind::file, 10, 40960);
    const auto& inventory = b.finish();
    auto logical = inventory.projection(0, StorageMetric::logical, 256, 500, 0);
    auto allocated = inventory.projection(0, StorageMetric::allocated, 256, 500, 0);
    EXPECT_EQ(names(logical.rows), (std::vector<std::string>{"sparse", "dense", "tiny"}));
    EXPECT_EQ(names(allocated.rows), (std::vector<std::string>{"tiny", "sparse", "dense"}));
    // Rows and large files must follow the same metric, and so must the wedge sizes checked below.
    EXPECT_EQ(names(logical.largeFiles), names(logical.rows));
    EXPECT_EQ(names(allocated.largeFiles), names(allocated.rows));
    EXPECT_EQ(allocated.sectors[0].bytes, 40960u);
    EXPECT_EQ(logical.sectors[0].bytes, 1'000'000u);
}

// A ring shows at most 32 wedges, less if the budget is smaller. When not everything fits, the
// last wedge is a remainder without a node that carries the bytes left over.
TEST_F(StorageProjectionTest, InnerRingBudgets) {
    // 40 entries of 100 bytes give 31 wedges and a remainder of 900, while 32 entries need no
    // remainder. Budget 4 with 50, 40, 30, 20, 10 gives three wedges and a remainder of 20 + 10 =
    // 30. Two thin entries are merged into a remainder, but a single one at the end keeps its
    // node, since merging it alone would save no wedge.
    struct Case {
        const char* name;
        std::vector<std::uint64_t> sizes;
        std::int64_t budget;
        std::size_t ownWedges; // wedges with a node; a remainder wedge follows when fewer than entries
    } cases[] = {
        {"one entry fills the circle", {10}, 256, 1},
        {"40 equal entries", std::vector<std::uint64_t>(40, 100), 256, 31},
        {"32 equal entries all fit", std::vector<std::uint64_t>(32, 100), 256, 32},
        {"a thin entry starts the remainder", {100000, 100000, 1, 1}, 256, 2},
        {"a thin last entry gets its own wedge", {100000, 100000, 1}, 256, 3},
        {"budget one with several entries", {5, 4, 3}, 1, 0},
        {"budget one with one entry", {5}, 1, 1},
        {"budget below 1 acts as 1", {5, 4}, -3, 0},
        {"budget 4", {50, 40, 30, 20, 10}, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InventoryBuilder b;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            b.file(0, numbered("e", 100 + i), c.sizes[i]);
        }
        auto projection = b.finish().projection(0, StorageMetric::logical, c.budget, 500, 0);
        const auto& sectors = projection.sectors;
        // Fewer own wedges than entries means that some were merged, which adds exactly one wedge.
        bool remainder = c.ownWedges < c.sizes.size();
        ASSERT_EQ(sectors.size(), c.ownWedges + (remainder ? 1 : 0));
        expectRingsClose(projection);
        double cursor = 0;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < sectors.size(); ++i) {
            const auto& sector = sectors[i];
            EXPECT_EQ(sector.depth, 0);
            EXPECT_EQ(sector.parentID, 0);
            EXPECT_EQ(sector.colorIndex, static_cast<std::int64_t>(i));
            // Compared exactly, not within a tolerance: each wedge has to start at the very value
            // where the one before it ended, so no gap or overlap can arise from rounding.
            EXPECT_EQ(sector.startAngle, cursor);
            EXPECT_EQ(sector.nodeID.has_value(), i < c.ownWedges);
            cursor = sector.endAngle;
            total += sector.bytes;
        }
        // The last end must be exactly the full circle too, however the fractions before it were
        // rounded.
        EXPECT_EQ(sectors.back().endAngle, twoPi);
        std::uint64_t all = 0;
        for (auto size : c.sizes) {
            all += size;
        }
        // Entries merged into the remainder still count, so the ring's bytes equal the folder's.
        EXPECT_EQ(total, all);
    }
}

TEST_F(StorageProjectionTest, OuterRingFollowsInnerFolders) {
    InventoryBuilder b;
    // 20 files of 10 bytes make 200. Only 12 outer wedges are allowed under one inner wedge here,
    // so 11 files are shown and the remaining nine form a remainder of 90.
    auto big = b.folder(0, "big");
    for (int i = 0; i < 20; ++i) {
        b.file(big, numbered("c", static_cast<std::size_t>(100 + i)), 10);
    }
    auto small = b.folder(0, "small");
    b.file(small, "s1", 30);
    b.file(small, "s2", 10);
    // An entry without bytes gets no outer wedge either, so "small" has two and not three.
    b.file(small, "zero", 0);
    auto pkg = b.add(0, "Tool.app", StorageKind::package, 0);
    b.file(pkg, "bin", 50);
    b.file(0, "loose", 40);
    const auto& inventory = b.finish();

    auto projection = inventory.projection(0, StorageMetric::logical, 256, 500, 0);
    expectRingsClose(projection);
    std::vector<StorageSector> inner, outer;
    // Split by depth, keeping the order within each ring.
    for (const auto& s : projection.sectors) {
        (s.depth == 0 ? inner : outer).push_back(s);
    }
    ASSERT_EQ(inner.size(), 4u); // big 200, Tool.app 50, small 40 ... loose 40 by name
    EXPECT_EQ(inner[0].nodeID, big);
    EXPECT_EQ(inner[1].nodeID, pkg);
    // Inner wedges come first, then each folder's outer wedges in inner order; packages get none.
    ASSERT_EQ(outer.size(), 12u + 2u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(outer[i].parentID, big);
        EXPECT_EQ(outer[i].colorIndex, inner[0].colorIndex);
        EXPECT_EQ(outer[i].nodeID.has_value(), i < 11);
    }
    // A folder's outer wedges span exactly its inner wedge: the first starts and the last ends on
    // the same values.
    EXPECT_EQ(outer[0].startAngle, inner[0].startAngle);
    EXPECT_EQ(outer[11].endAngle, inner[0].endAngle);
    EXPECT_EQ(outer[11].bytes, 90u);
    // "small" and "loose" tie at 40 bytes, so the wedge is looked up by its node and not by a
    // fixed position.
    const StorageSector& smallInner = inner[2].nodeID == small ? inner[2] : inner[3];
    EXPECT_EQ(outer[12].parentID, small);
    EXPECT_EQ(outer[12].colorIndex, smallInner.colorIndex);
    EXPECT_EQ(outer[12].startAngle, smallInner.startAngle);
    EXPECT_EQ(outer[13].endAngle, smallInner.endAngle);
    EXPECT_EQ(outer[13].bytes, 10u);

    // A budget of 5: four inner wedges leave room for one outer wedge, the remainder of big.
    auto tight = inventory.projection(0, StorageMetric::logical, 5, 500, 0);
    ASSERT_EQ(tight.sectors.size(), 5u);
    EXPECT_EQ(tight.sectors[4].depth, 1);
    EXPECT_FALSE(tight.sectors[4].nodeID.has_value());
    // One wedge for all of "big" can only be a remainder, so it holds the full 200 bytes and ends
    // where the inner wedge ends. Nothing is left for "small".
    EXPECT_EQ(tight.sectors[4].bytes, 200u);
    EXPECT_EQ(tight.sectors[4].endAngle, tight.sectors[0].endAngle);

    // A budget of 1 has no outer ring.
    auto single = inventory.projection(0, StorageMetric::logical, 1, 500, 0);
    ASSERT_EQ(single.sectors.size(), 1u);
    EXPECT_FALSE(single.sectors[0].nodeID.has_value());
}

// Large files are ordered by size, then by smaller id, and cut at 100. A package counts as one
// item with its total size, so the file inside it is not listed separately.
TEST_F(StorageProjectionTest, LargeFiles) {
    InventoryBuilder b;
    auto docs = b.folder(0, "docs");
    auto original = b.file(docs, "original", 5000);
    auto copy = b.file(docs, "hardlink", 0);
    // The flag is set before the next `add`, while the reference is still good.
    b.node(copy).countedElsewhere = true;
    auto pkg = b.add(docs, "Tool.app", StorageKind::package, 0);
    b.file(pkg, "huge-inside-package", 9000);
    // Larger than "original", so it would come second if links were taken for files.
    b.add(docs, "link", StorageKind::symbolicLink, 7000);
    b.add(docs, "pipe", StorageKind::other, 0);
    b.file(docs, "empty", 0);
    auto deep = b.folder(b.folder(docs, "a"), "b");
    // Package and "original" leave 98 places for these 120 files. Sizes 106 down to 102 fill 85 of
    // them, 17 files each; the last 13 go to files of 101 bytes, lowest id first. The cut thus
    // falls inside a group of equal sizes, between f85 and f92.
    for (int i = 0; i < 120; ++i) {
        b.file(deep, numbered("f", static_cast<std::size_t>(i)), 100 + static_cast<std::uint64_t>(i % 7));
    }
    const auto& inventory = b.finish();
    auto projection = inventory.projection(0, StorageMetric::logical, 256, 500, 0);
    const auto& large = projection.largeFiles;
    ASSERT_EQ(large.size(), 100u);
    EXPECT_EQ(large[0].id, pkg);
    EXPECT_EQ(large[1].id, original);
    // Starts at 1 because the package at 0 is the one item that is not a plain file.
    for (std::size_t i = 1; i < large.size(); ++i) {
        bool ordered = large[i - 1].logicalBytes > large[i].logicalBytes ||
                       (large[i - 1].logicalBytes == large[i].logicalBytes && large[i - 1].id < large[i].id);
        EXPECT_TRUE(ordered) << i;
        EXPECT_TRUE(large[i].kind == StorageKind::file);
        EXPECT_FALSE(large[i].countedElsewhere);
    }
    // The cut: every file left out comes after the last one kept.
    std::set<std::int64_t> kept;
    for (const auto& node : large) {
        kept.insert(node.id);
    }
    for (const auto& node : inventory.nodes) {
        // Only the numbered files are compared here; the links and the pipe are not candidates at
        // any size.
        if (node.parentID == deep && !kept.contains(node.id)) {
            EXPECT_TRUE(node.logicalBytes < large.back().logicalBytes ||
                        (node.logicalBytes == large.back().logicalBytes && node.id > large.back().id))
                << node.id;
        }
    }

    // A package as focus has no rows or rings, but its files are its large files.
    auto inPackage = inventory.projection(pkg, StorageMetric::logical, 256, 500, 0);
    EXPECT_EQ(inPackage.rowCount, 0);
    EXPECT_TRUE(inPackage.sectors.empty());
    EXPECT_EQ(names(inPackage.largeFiles), (std::vector<std::string>{"huge-inside-package"}));
}

// Angles are reduced to one turn before the lookup, negative ones included, and a wedge owns its
// start but not its end.
TEST_F(StorageProjectionTest, HitTest) {
    InventoryBuilder b;
    auto a = b.folder(0, "a");
    b.file(a, "a1", 100);
    b.file(0, "b", 100);
    b.file(0, "c", 200);
    auto projection = b.finish().projection(0, StorageMetric::logical, 256, 500, 0);
    // Inner ring: c [0, π), a [π, 3π/2), b [3π/2, 2π); outer ring: a1 over a.
    ASSERT_EQ(projection.sectors.size(), 4u);
    constexpr double pi = std::numbers::pi;
    // -π/2 becomes 3π/2, the start of "b". Seven turns back and another π/4 gives 7π/4, also in
    // "b". 1e9 leaves about 0.58 after whole turns, which is in "c". At 0.5 the outer ring is
    // empty, as "c" is a file. NaN matches nothing.
    struct Case {
        double angle;
        std::int64_t depth;
        std::optional<std::string> want;
    } cases[] = {
        {0, 0, "c"},
        {twoPi, 0, "c"},
        {-pi / 2, 0, "b"},
        {pi, 0, "a"},
        {pi * 1.25, 1, "a1"},
        {0.5, 1, std::nullopt},
        {0, 2, std::nullopt},
        {-7 * twoPi - pi / 4, 0, "b"},
        {3 * pi / 2, 0, "b"},
        {1e9, 0, "c"},
        {std::nan(""), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        auto found = projection.hit(c.angle, c.depth);
        ASSERT_EQ(found.has_value(), c.want.has_value());
        if (found) {
            // The node id can be read without a check because all four wedges here belong to a
            // node; a remainder would have none.
            EXPECT_EQ(b.inventory.nodes[static_cast<std::size_t>(*found->nodeID)].name(), *c.want);
        }
    }
}

// A cancelled projection throws and does not return a partial result, unlike a cancelled scan,
// which returns what it has.
TEST_F(StorageProjectionTest, CancelledTokenThrows) {
    InventoryBuilder b;
    b.file(0, "x", 1);
    StorageCancellation token;
    token.cancel();
    EXPECT_THROW(b.finish().projection(0, StorageMetric::logical, 256, 500, 0, token), CancellationError);
}
