// Measures the disk map on an inventory of about 250,000 nodes: the projection of a navigation on
// its worker, the GUI thread's share of a navigation (the model taking the projection and the
// explorer updating and painting), scrolling the 500-row list and hovering the chart.
//
//   disk-map-bench [ROUNDS]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "OstrelStorageUI/StorageExplorer.hpp"
#include "OstrelStorageUI/StorageMapModel.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "StorageFileList.hpp"
#include "StorageMapChart.hpp"
#include "WidgetBench.hpp"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

using namespace ostrel;
using bench::Clock;
using bench::millisecondsSince;

namespace {

/// 50 folders of 50 folders of 100 files, plus one folder of 600 files: about 253,000 nodes.
StorageInventory syntheticInventory() {
    StorageInventory inventory;
    // The fixed seed makes every run build the same sizes, so figures from different runs describe
    // the same tree.
    std::mt19937_64 random(7);
    auto add = [&](std::optional<std::int64_t> parent, StorageKind kind, std::string path,
                   std::uint64_t bytes) {
        StorageNode node;
        // A node's id is its index in `nodes`. The parent lookups here and in the folder sums
        // index by id directly, so nodes may only be appended, never reordered or removed.
        node.id = static_cast<std::int64_t>(inventory.nodes.size());
        node.parentID = parent;
        node.kind = kind;
        node.url = Url::file(std::move(path));
        node.logicalBytes = bytes;
        // Rounds up to whole blocks of 4096 bytes: 0 stays 0, 1 becomes 4096, 4096 stays 4096 and
        // 4097 becomes 8192.
        node.allocatedBytes = (bytes + 4095) / 4096 * 4096;
        inventory.nodes.push_back(std::move(node));
        if (parent) {
            // The parent is looked up by index after the push, because a push that reallocates
            // would invalidate an earlier reference. The id comes from `back()`, since `node` has
            // been moved from.
            inventory.nodes[static_cast<std::size_t>(*parent)].children.push_back(inventory.nodes.back().id);
        }
        return inventory.nodes.back().id;
    };
    // Room for all 1 + 50 + 2,500 + 250,000 + 1 + 600 = 253,152 nodes, so the vector does not move
    // them while it fills.
    inventory.nodes.reserve(260000);
    std::int64_t root = add(std::nullopt, StorageKind::directory, "/bench", 0);
    for (int a = 0; a < 50; ++a) {
        std::int64_t outer = add(root, StorageKind::directory, "/bench/d" + std::to_string(a), 0);
        for (int b = 0; b < 50; ++b) {
            std::string base = "/bench/d" + std::to_string(a) + "/e" + std::to_string(b);
            std::int64_t inner = add(outer, StorageKind::directory, base, 0);
            for (int c = 0; c < 100; ++c) {
                add(inner, StorageKind::file, base + "/f" + std::to_string(c), random() % 5'000'000);
            }
        }
    }
    // This folder and its 600 files must stay the last nodes added: `main` finds the folder by
    // counting back from the end.
    std::int64_t wide = add(root, StorageKind::directory, "/bench/wide", 0);
    for (int c = 0; c < 600; ++c) {
        add(wide, StorageKind::file, "/bench/wide/w" + std::to_string(c), random() % 9'000'000);
    }
    // Folder sums, children before parents (every child has a larger index).
    for (std::size_t index = inventory.nodes.size(); index-- > 0;) {
        // `index-- > 0` compares before it decrements, so the body sees the last index down to 0
        // and the unsigned counter never wraps inside it. When a folder's turn comes, its own sum
        // is already complete and can be passed on to its parent.
        const StorageNode& child = inventory.nodes[index];
        if (child.parentID) {
            StorageNode& parent = inventory.nodes[static_cast<std::size_t>(*child.parentID)];
            parent.logicalBytes += child.logicalBytes;
            parent.allocatedBytes += child.allocatedBytes;
        }
    }
    return inventory;
}

// Collects the milliseconds of one kind of step. The loops in `main` only add samples; printing
// waits until the end, so console output falls in no timed span.
struct Figures {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    void print(const char* what) {
        const bench::Spread spread = bench::spreadOf(values);
        std::printf("%-44s median %7.2f ms   worst %7.2f ms   (%zu runs)\n", what, spread.median,
                    spread.worst, values.size());
    }
};

} // namespace

int main(int argc, char** argv) {
    // Has to run before QApplication is constructed, because the constructor picks the platform
    // plugin.
    bench::useOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    installApplicationLook(app);
    int rounds = bench::roundsFrom(argc, argv, 20);

    auto inventory = std::make_shared<const StorageInventory>(syntheticInventory());
    std::printf("nodes: %zu\n", inventory->nodes.size());

    StorageMapModel::Dependencies dependencies;
    // Queued work runs only when this function calls `runAll` or `runNext`. That is what lets the
    // projection be timed apart from the GUI thread's share.
    auto scans = std::make_shared<ManualExecutor>();
    auto projections = std::make_shared<ManualExecutor>();
    dependencies.scanExecutor = scans;
    dependencies.projectionExecutor = projections;
    // Ignores the URL it is asked to scan, so `/bench` need not exist on disk and no file system
    // time enters the figures.
    dependencies.scanner = [inventory](const Url&, const StorageCancellation&,
                                       const StorageMapModel::ProgressSink&) {
        return *inventory; // the one copy a scan result makes, before it is shared
    };
    StorageMapModel model(dependencies);
    StorageExplorer::Look look;
    look.product = QStringLiteral("Bench");
    look.accent = ThemeColor::rgb(0x176B5A, 0x64DFC5);
    look.colors = {ThemeColor::rgb(0x2F7F73, 0x64DFC5), ThemeColor::rgb(0x4F6BD8, 0x8FA6FF),
                   ThemeColor::rgb(0xC2673A, 0xF2A06B), ThemeColor::rgb(0x8A5CC2, 0xC39BF2)};
    StorageExplorer explorer(&model, look);
    explorer.resize(1440, 900);
    explorer.show();

    // `processEvents` returns once it has handled what is pending instead of waiting for more, so
    // the later turns pick up events that the earlier ones caused.
    auto drain = [] {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
        }
    };
    // The order matters: the scan's result has to be taken on the event loop before the projection
    // that follows from it can run. Both queues are worked off here, so the timed loop starts from
    // a loaded map.
    model.scan(Url::file("/bench"));
    scans->runAll();
    drain();
    projections->runAll();
    drain();
    // Kept only to compare addresses after the navigations; it is never dereferenced.
    const StorageInventory* shared = model.inventory().get();

    Figures projection;
    Figures guiUpdate;
    Figures refreshOnly;
    Figures paintOnly;
    std::vector<std::int64_t> targets;
    for (const StorageNode& node : inventory->nodes) {
        // Takes the first 60 folders in id order: `d0` with its 50 subfolders, then `d1` with its
        // first 8. The root, id 0, is left out because each round visits it anyway.
        if (node.kind == StorageKind::directory && node.id != 0 && targets.size() < 60) {
            targets.push_back(node.id);
        }
    }
    // 253,152 - 601 = 252,551, the folder's own index, as its 600 files follow it. A different
    // file count in `syntheticInventory` needs a different number here. It must also be pushed
    // last, since the loop reads it as `targets.back()`.
    targets.push_back(static_cast<std::int64_t>(inventory->nodes.size()) - 601); // the wide folder
    for (int round = 0; round < rounds; ++round) {
        // Three navigations a round: the next folder in turn, the root, then the wide folder. 20
        // rounds therefore give 60 samples and reach the first 20 targets.
        for (std::int64_t target :
             {targets[static_cast<std::size_t>(round) % targets.size()], std::int64_t{0}, targets.back()}) {
            model.navigate(target);
            Clock::time_point start = Clock::now();
            projections->runNext(); // the worker's part
            projection.add(millisecondsSince(start));
            start = Clock::now();
            drain(); // the GUI thread's part: result taken, one refresh, one paint
            refreshOnly.add(millisecondsSince(start));
            Clock::time_point painted = Clock::now();
            // `repaint` paints before it returns, whereas `update` would only schedule a paint, so
            // the whole cost lands between the two clock readings. `guiUpdate` still counts from
            // `start` and so covers both the drain and this paint.
            explorer.repaint();
            paintOnly.add(millisecondsSince(painted));
            guiUpdate.add(millisecondsSince(start));
        }
    }
    std::printf("inventory shared, never copied per navigation: %s\n",
                model.inventory().get() == shared ? "yes" : "no");

    Figures scrolling;
    QListView* list = explorer.fileList()->list();
    QScrollBar* bar = list->verticalScrollBar();
    for (int step = 0; step < rounds * 10; ++step) {
        Clock::time_point start = Clock::now();
        // Jumps 137 scroll units and wraps at the end: with a maximum of 1000, 959 is followed by
        // 1096 % 1000 = 96. `std::max` prevents a division by zero when the list fits its viewport
        // and the maximum is 0.
        bar->setValue((bar->value() + 137) % std::max(1, bar->maximum()));
        list->viewport()->repaint();
        scrolling.add(millisecondsSince(start));
    }
    Figures hovering;
    StorageMapChart* chart = explorer.chart();
    QPointF centre(chart->width() / 2.0, chart->height() / 2.0);
    // A circle at 80% of the half-length of the shorter side: a chart of 400 by 300 gives 150 *
    // 0.8 = 120.
    double radius = std::min(chart->width(), chart->height()) / 2.0 * 0.8;
    for (int step = 0; step < rounds * 10; ++step) {
        // Starts at the top and moves clockwise, as y grows downwards. At 0.11 radians a step, one
        // turn takes about 57 steps.
        double angle = step * 0.11;
        Clock::time_point start = Clock::now();
        chart->hoverAt(QPointF(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle)));
        chart->repaint();
        hovering.add(millisecondsSince(start));
    }
    projection.print("projection (worker thread)");
    guiUpdate.print("navigation on the GUI thread (take+refresh+paint)");
    refreshOnly.print("  of which: take the result and refresh");
    paintOnly.print("  of which: paint the window");
    scrolling.print("scroll the 500-row list (repaint)");
    hovering.print("hover the chart (repaint)");
    return 0;
}
