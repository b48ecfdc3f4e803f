// Where an inventory keeps its nodes: blocks that never move and go back to the process when the
// inventory is freed, shared by scans that run at the same time, and nodes that view their path
// and children's indexes there while every copy keeps its own.

#include "OstrelStorageCore/StorageMemory.hpp"
#include "OstrelStorageCore/StorageProjection.hpp"
#include "OstrelStorageCore/StorageWorkers.hpp"
#include "StorageScanTestSupport.hpp"
#include "Walk/StorageWalk.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;
using ostrel::testing::numbered;
using ostrel::testing::TempDir;
using Mode = StorageScanner::Mode;

namespace {

StorageInventory scan(const std::string& root, const StorageScanOptions& options, Mode mode,
                      const StorageScanner::Inspect& inspect = &StorageScanner::unchanged,
                      const StorageCancellation& cancellation = StorageCancellation::never()) {
    StorageScanner::Progress progress;
    StorageWalk walk(options, cancellation, progress, inspect, mode);
    return walk.run(Url::file(root), std::nullopt);
}

void expectSame(const StorageInventory& reference, const StorageInventory& other) {
    EXPECT_EQ(other.state, reference.state);
    EXPECT_EQ(other.issues, reference.issues);
    EXPECT_EQ(other.issueCount, reference.issueCount);
    ASSERT_EQ(other.nodes.size(), reference.nodes.size());
    for (std::size_t i = 0; i < reference.nodes.size(); ++i) {
        ASSERT_TRUE(other.nodes[i] == reference.nodes[i])
            << "node " << i << " " << reference.nodes[i].url.path();
    }
}

// Three folders whose entries together fill more than two blocks of nodes, so that folders and
// their children's indexes lie across block boundaries.
void fillAcrossBlocks(const TempDir& dir) {
    const std::size_t perFolder = StorageNodes::perSegment * 2 / 3 + 7;
    for (std::size_t folder = 0; folder < 3; ++folder) {
        for (std::size_t file = 0; file < perFolder; ++file) {
            dir.write(numbered(numbered("d", folder) + "/f", file), file % 3 == 0 ? "xy" : "");
        }
    }
}

} // namespace

TEST(StorageNodeStorage, EntryLimitsAroundBlockBoundaries) {
    TempDir dir;
    fillAcrossBlocks(dir);
    const auto block = static_cast<std::int64_t>(StorageNodes::perSegment);
    for (std::int64_t limit : {block - 1, block, block + 1, 2 * block - 1, 2 * block, 2 * block + 1}) {
        SCOPED_TRACE(::testing::Message() << "entries " << limit);
        StorageScanOptions options(limit, 128, 180);
        auto reference = scan(dir.path(), options, Mode::sequential);
        EXPECT_EQ(reference.state, StorageScanState::limited);
        EXPECT_EQ(static_cast<std::int64_t>(reference.nodes.size()), limit);
        auto parallel = scan(dir.path(), options, Mode::parallel);
        ostrel::testing::expectInventoryInvariants(parallel);
        expectSame(reference, parallel);
    }
}

// A scan stopped part-way gives its blocks back like any other; the next one takes them again,
// already resident, and still gives the whole inventory.
TEST(StorageNodeStorage, AScanAfterACancelledOneReusesItsBlocks) {
    TempDir dir;
    fillAcrossBlocks(dir);
    StorageScanOptions options(1'000'000, 128, 180);
    auto reference = scan(dir.path(), options, Mode::sequential);
    for (Mode mode : {Mode::parallel, Mode::sequential}) {
        StorageCancellation token;
        std::atomic<int> seen{0};
        StorageScanner::Inspect cancelling = [&](const StorageMetadata& metadata, const Url&) {
            if (++seen == 3000) {
                token.cancel();
            }
            return metadata;
        };
        std::size_t before = 0;
        {
            auto cancelled = scan(dir.path(), options, mode, cancelling, token);
            EXPECT_EQ(cancelled.state, StorageScanState::cancelled);
            ostrel::testing::expectInventoryInvariants(cancelled);
            before = storageMemory::kept();
        }
        const std::size_t freed = storageMemory::kept();
        EXPECT_GT(freed, before);
        auto again = scan(dir.path(), options, mode);
        EXPECT_LT(storageMemory::kept(), freed);
        expectSame(reference, again);
    }
}

TEST(StorageNodeStorage, ScansAtOnceOnSeveralThreads) {
    TempDir one;
    fillAcrossBlocks(one);
    TempDir other;
    for (std::size_t folder = 0; folder < 40; ++folder) {
        for (std::size_t file = 0; file < 30; ++file) {
            other.write(numbered(numbered("a", folder) + "/b", file) + (file % 7 == 0 ? "/c" : ""), "z");
        }
    }
    StorageScanOptions options(1'000'000, 128, 180);
    const std::string roots[] = {one.path(), other.path()};
    std::vector<StorageInventory> references;
    for (const std::string& root : roots) {
        references.push_back(scan(root, options, Mode::sequential));
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<std::optional<StorageInventory>> results(4);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < results.size(); ++i) {
            threads.emplace_back([&, i] { results[i] = scan(roots[i % 2], options, Mode::parallel); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (std::size_t i = 0; i < results.size(); ++i) {
            ASSERT_TRUE(results[i]);
            expectSame(references[i % 2], *results[i]);
        }
    }
}

// Nodes copied out of an inventory (as the map's rows are) keep their own path and indexes, and
// stay whole after the inventory is gone; a scanned node whose children change keeps the others'.
TEST(StorageNodeStorage, CopiesOutliveTheInventory) {
    TempDir dir;
    dir.write("a/b/c", "123");
    dir.write("a/d", "4");
    std::optional<StorageInventory> inventory =
        scan(dir.path(), StorageScanOptions(100, 8, 10), Mode::parallel);
    const StorageNode* a = ostrel::testing::findNode(*inventory, "a");
    ASSERT_NE(a, nullptr);
    StorageNode copy = *a;
    StorageNodes nodes = inventory->nodes;
    StorageProjection projection = inventory->projection(0, StorageMetric::logical, 8, 10, 0);
    std::vector<std::int64_t> children = a->children;
    StorageNode& root = inventory->nodes[0];
    std::vector<std::int64_t> rootChildren = root.children;
    root.children.push_back(99);
    EXPECT_EQ(a->children, children);
    EXPECT_EQ(root.children.size(), rootChildren.size() + 1);

    const std::string path = dir.path() + "/a";
    const std::int64_t id = a->id;
    StorageNode moved = std::move(inventory->nodes[static_cast<std::size_t>(id)]);
    inventory.reset();
    // Another scan takes the freed blocks and writes over them.
    TempDir other;
    for (std::size_t i = 0; i < 50; ++i) {
        other.write(numbered("overwritten-", i) + "/" + std::string(100, 'o'));
    }
    EXPECT_EQ(scan(other.path(), StorageScanOptions(100, 8, 10), Mode::parallel).nodes.size(), 100u);
    for (const StorageNode* node :
         {&copy, &moved, &nodes[static_cast<std::size_t>(id)], &projection.rows.at(0)}) {
        EXPECT_EQ(node->url.path(), path);
        EXPECT_EQ(node->name(), "a");
        EXPECT_EQ(node->children, children);
        EXPECT_EQ(node->logicalBytes, 4u);
    }
    EXPECT_EQ(Url(nodes[0].url), Url::file(dir.path()));
}

// Tasks that no worker takes run in `join` on the owner's thread, so teams within teams finish
// even while every worker is busy with an outer task.
TEST(StorageWorkers, TeamsFinishWhenEveryWorkerIsBusy) {
    const std::size_t outer = StorageWorkers::defaultSize() + 2;
    std::atomic<int> inner{0};
    std::atomic<std::size_t> outerRuns{0};
    {
        StorageTeam team;
        for (std::size_t i = 0; i < outer; ++i) {
            team.post([&] {
                StorageTeam nested;
                for (int j = 0; j < 3; ++j) {
                    nested.post([&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        ++inner;
                    });
                }
                nested.join();
                ++outerRuns;
            });
        }
        team.join();
        EXPECT_EQ(outerRuns.load(), outer);
        EXPECT_EQ(inner.load(), static_cast<int>(outer) * 3);
    }
    EXPECT_LE(StorageWorkers::shared().started(), StorageWorkers::defaultSize());
}
