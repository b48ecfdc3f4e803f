/*
 * A small projection with known angles checks the disk map's geometry, its mouse handling and its
 * colour slots, and a real scan then checks the layout of less regular data. Points are given as a
 * fraction of the map's radius and an angle, then converted to widget coordinates, so the expected
 * wedge can be worked out by hand. Clicks and hovers go straight to the chart's methods, and the
 * chart answers through its callbacks or its displayed node. The widget must have the same size as
 * the one used to compute the points, or they land on other wedges.
 */
#include "StorageMapChart.hpp"
#include "StorageMapColors.hpp"
#include "StorageMapGeometry.hpp"
#include "StorageUITestSupport.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace ostrel {
namespace {

using testing::ScannedTree;

/// A hand-made projection: ring 0 with two wedges (a folder and a file) and an aggregate, ring 1
/// with one wedge inside the folder and its aggregate.
struct HandMap {
    StorageInventory inventory;
    StorageProjection projection;
    HandMap() {
        // Nodes must be added in the order of their ids, because the code below and the colour
        // test use an id as the index into the node list.
        auto node = [&](std::int64_t id, std::optional<std::int64_t> parent, StorageKind kind,
                        std::uint64_t bytes, const char* path) {
            StorageNode made;
            made.id = id;
            made.parentID = parent;
            made.kind = kind;
            made.logicalBytes = bytes;
            made.allocatedBytes = bytes;
            made.url = Url::file(path);
            inventory.nodes.push_back(made);
        };
        // The sizes add up at each level: 600 + 300 + 100 + 0 make the root's 1000, and 500 + 100
        // make the folder's 600. The sector angles below depend on these sums.
        node(0, std::nullopt, StorageKind::directory, 1000, "/r");
        node(1, 0, StorageKind::directory, 600, "/r/folder");
        node(2, 0, StorageKind::file, 300, "/r/file");
        node(3, 1, StorageKind::file, 500, "/r/folder/inner");
        node(4, 1, StorageKind::file, 100, "/r/folder/small");
        node(5, 0, StorageKind::file, 100, "/r/tiny");
        node(6, 0, StorageKind::file, 0, "/r/zero");
        inventory.nodes[6].countedElsewhere = true;
        for (std::int64_t child : {1, 2, 5, 6}) {
            inventory.nodes[0].children.push_back(child);
        }
        for (std::int64_t child : {3, 4}) {
            inventory.nodes[1].children.push_back(child);
        }
        const double tau = 2 * std::numbers::pi;
        projection.nodeID = 0;
        // Each sector spans its share of the 1000 bytes: 600 bytes cover 0.6 of the turn, and the
        // next 300 run from 0.6 to 0.9. Ring 1 stays within its folder's span, so its 500 and 100
        // bytes end at 0.6 and the rest of that ring is empty. Sectors 12 and 14 have no node
        // because they are aggregates, and must be traced through their parent, 0 and 1. The fifth
        // value is the colour slot, which sectors 13 and 14 share with folder 1.
        projection.sectors = {
            {10, 1, 0, 0, 0, 0.0, 0.6 * tau, 600},
            {11, 2, 0, 0, 1, 0.6 * tau, 0.9 * tau, 300},
            {12, std::nullopt, 0, 0, 2, 0.9 * tau, tau, 100},
            {13, 3, 1, 1, 0, 0.0, 0.5 * tau, 500},
            {14, std::nullopt, 1, 1, 0, 0.5 * tau, 0.6 * tau, 100},
        };
        projection.breadcrumbs = {inventory.nodes[0]};
    }
};

// Turns a distance and an angle into a point, with the angle starting at twelve o'clock and
// growing clockwise. That is why x takes the sine and y subtracts the cosine, as y grows downwards
// on screen. For a 424 by 424 map, fraction 0.43 at angle 0 gives x = 212 and y = 212 - 86 = 126.
QPointF at(QSizeF size, double fractionOfRadius, double angle) {
    double r = StorageMapGeometry::radiusFor(size);
    QPointF centre(size.width() / 2, size.height() / 2);
    return {centre.x() + fractionOfRadius * r * std::sin(angle),
            centre.y() - fractionOfRadius * r * std::cos(angle)};
}

TEST(StorageMapGeometry, HitsByRingEdgeAndAngle) {
    HandMap map;
    const QSizeF size(424, 424); // r = 200
    // The distances below are only meaningful for this radius, so the test stops here if it
    // differs.
    ASSERT_DOUBLE_EQ(StorageMapGeometry::radiusFor(size), 200);
    struct Case {
        double distance;
        double angle;
        std::optional<std::int64_t> sector;
    };
    // With a radius of 200, ring 0 covers distances 86 to 140 and ring 1 covers 144 to 200,
    // borders included. The gap between them belongs to no sector. By contrast, the thin gap drawn
    // between neighbouring wedges still counts as part of a wedge, so the pointer does not lose
    // its item there.
    const Case cases[] = {
        // Straight up from the centre the distances are exact.
        {0.30, 0.0, std::nullopt}, // the hole
        {0.43, 0.0, 10},           // inner edge of ring 0, inclusive
        {0.70, 0.0, 10},           // outer edge of ring 0, inclusive
        {0.71, 0.0, std::nullopt}, // the gap between the rings
        {0.72, 0.0, 13},           // inner edge of ring 1
        {1.00, 0.0, 13},
        {1.01, 0.0, std::nullopt},                      // beyond the map
        {0.55, 0.6 * 2 * std::numbers::pi + 0.001, 11}, // just past a wedge border: the next wedge
        {0.55, 0.0005, 10},                             // inside the drawn gap at the top: still the wedge
        {0.55, 2 * std::numbers::pi - 0.01, 12},        // the aggregate before twelve o'clock
        {0.85, 0.55 * 2 * std::numbers::pi, 14},
        {0.85, 0.8 * 2 * std::numbers::pi, std::nullopt}, // ring 1 has nothing there
    };
    for (const Case& entry : cases) {
        std::optional<StorageSector> hit =
            StorageMapGeometry::hit(map.projection, at(size, entry.distance, entry.angle), size);
        EXPECT_EQ(hit ? std::optional<std::int64_t>(hit->id) : std::nullopt, entry.sector)
            << "distance " << entry.distance << " angle " << entry.angle;
    }
}

TEST(StorageMapChart, ClicksNavigateFoldersAndAggregatesAndSelectOtherItems) {
    HandMap map;
    StorageMapChart chart;
    chart.resize(424, 424);
    // Both callbacks write to one list, so the final comparison checks the order of calls and
    // their kind as well as the ids. The click in the hole must add no entry.
    std::vector<std::pair<char, std::int64_t>> calls;
    chart.navigate = [&](std::int64_t id) { calls.emplace_back('n', id); };
    chart.select = [&](std::int64_t id) { calls.emplace_back('s', id); };
    chart.setState(std::make_shared<StorageInventory>(map.inventory),
                   std::make_shared<StorageProjection>(map.projection), StorageMetric::logical, std::nullopt);
    const QSizeF size(424, 424);
    chart.clickAt(at(size, 0.55, 0.5));                         // the folder
    chart.clickAt(at(size, 0.55, 0.7 * 2 * std::numbers::pi));  // the file
    // An aggregate has no node to open, so the click goes to the parent of its sector, which for
    // ring 0 is node 0.
    chart.clickAt(at(size, 0.55, 0.95 * 2 * std::numbers::pi)); // ring 0's aggregate: the focus itself
    chart.clickAt(at(size, 0.85, 0.55 * 2 * std::numbers::pi)); // ring 1's aggregate: its folder
    chart.clickAt(at(size, 0.20, 0.5));                         // nothing
    std::vector<std::pair<char, std::int64_t>> expected = {{'n', 1}, {'s', 2}, {'n', 0}, {'n', 1}};
    EXPECT_EQ(calls, expected);
}

// The centre shows the hovered item if it has a node, else the selection, else the focus. Each
// step below removes one of these to reveal the next.
TEST(StorageMapChart, HoverShowsItsItemAndIsClearedByAChangeOfFocusOrMetric) {
    HandMap map;
    StorageMapChart chart;
    chart.resize(424, 424);
    auto inventory = std::make_shared<StorageInventory>(map.inventory);
    auto projection = std::make_shared<StorageProjection>(map.projection);
    chart.setState(inventory, projection, StorageMetric::logical, 2);
    ASSERT_NE(chart.displayed(), nullptr);
    EXPECT_EQ(chart.displayed()->id, 2); // the selection
    const QSizeF size(424, 424);
    chart.hoverAt(at(size, 0.55, 0.5));
    EXPECT_EQ(chart.hovered(), 10);
    EXPECT_EQ(chart.displayed()->id, 1);
    chart.hoverAt(
        at(size, 0.55, 0.95 * 2 * std::numbers::pi)); // the aggregate keeps the selection in the centre
    EXPECT_EQ(chart.hovered(), 12);
    EXPECT_EQ(chart.displayed()->id, 2);
    // Passing the same focus and metric again must not drop the hover, or it would vanish on each
    // selection change. With the selection gone and an aggregate hovered, the centre falls back to
    // node 0.
    chart.setState(inventory, projection, StorageMetric::logical, std::nullopt); // same focus and metric
    EXPECT_EQ(chart.hovered(), 12);
    EXPECT_EQ(chart.displayed()->id, 0);
    chart.setState(inventory, projection, StorageMetric::allocated, std::nullopt);
    EXPECT_FALSE(chart.hovered());
    // Hovering again under the allocated metric means the next call changes only the focus, so
    // that change alone must clear the hover.
    chart.hoverAt(at(size, 0.55, 0.5));
    auto refocused = std::make_shared<StorageProjection>(map.projection);
    refocused->nodeID = 1;
    chart.setState(inventory, refocused, StorageMetric::allocated, std::nullopt);
    EXPECT_FALSE(chart.hovered());
}

// A node that is not drawn takes the slot of the aggregate that swallowed it, so a list row
// matches the wedge where its bytes are. Node 4 has no sector of its own, its parent is folder 1,
// and that folder's aggregate, sector 14, has slot 0.
TEST(StorageMapColors, SlotsFollowTheNearestDrawnWedge) {
    HandMap map;
    struct Case {
        std::int64_t node;
        std::optional<std::int64_t> slot;
    };
    const Case cases[] = {
        {1, 0},            // its own wedge
        {2, 1},            // its own wedge
        {3, 0},            // its own ring-1 wedge
        {4, 0},            // folded into ring 1's aggregate of folder 1
        {5, 2},            // folded into ring 0's aggregate
        {0, std::nullopt}, // the focus itself
        {6, std::nullopt}, // counted elsewhere, no bytes
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(StorageMapColors::index(map.inventory.nodes[static_cast<std::size_t>(entry.node)],
                                          map.inventory, map.projection, StorageMetric::logical),
                  entry.slot)
            << "node " << entry.node;
    }
    std::vector<ThemeColor> palette = {ThemeColor::fixed(Qt::red), ThemeColor::fixed(Qt::green)};
    // Slots wrap around the palette in both directions. With two colours, -3 must give index 1,
    // whereas the plain C++ remainder of -3 by 2 is -1 and would fall outside the list.
    EXPECT_EQ(StorageMapColors::color(palette, -3).resolve(Appearance::light), QColor(Qt::green));
    EXPECT_EQ(StorageMapColors::color(palette, 4).resolve(Appearance::light), QColor(Qt::red));
}

TEST(StorageMapChart, ARealScanLaysOutEveryWedgeInsideItsRing) {
    ScannedTree tree;
    StorageInventory inventory = tree.scan();
    StorageProjection projection = inventory.projection(0, StorageMetric::logical, 160, 500, 0);
    ASSERT_FALSE(projection.sectors.empty());
    StorageMapGeometry geometry(projection, QSizeF(600, 400));
    // Wedges and sectors are matched by index in the loop, so their counts must agree before it
    // starts.
    ASSERT_EQ(geometry.wedges().size(), projection.sectors.size());
    for (std::size_t index = 0; index < projection.sectors.size(); ++index) {
        QRectF box = geometry.wedges()[index].boundingRect();
        // Sectors at depth 1 may reach the full radius and the others 0.7 of it. The extra half
        // unit allows for rounding in the curve's bounding box.
        double outer = geometry.radius() * (projection.sectors[index].depth == 1 ? 1.0 : 0.7) + 0.5;
        EXPECT_LE(box.right(), geometry.centre().x() + outer);
        EXPECT_GE(box.left(), geometry.centre().x() - outer);
        EXPECT_GE(box.top(), geometry.centre().y() - outer);
    }
}

} // namespace
} // namespace ostrel
