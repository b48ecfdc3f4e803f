/*
 * Runs a scan on a path and gives tests the means to look at the result: the progress reports in
 * order, nodes found by path, and issues as readable pairs. Paths below the scanned root replace
 * node ids, because the order in which a folder is listed is not fixed. The invariant check takes
 * any inventory, complete or cut short, and is meant to run before a test looks at details.
 */
#pragma once

#include "OstrelStorageCore/StorageScanner.hpp"
#include "TestSupport/TempDir.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

// The final inventory together with the progress reports, in the order they arrived.
struct ScanResult {
    StorageInventory inventory;
    std::vector<StorageProgress> reports;
};

/// A name with a number: `"f" + std::to_string(i)` trips a false -Wrestrict warning of g++ 12.
inline std::string numbered(std::string prefix, std::size_t number) {
    prefix += std::to_string(number);
    return prefix;
}

// Limits far above what the small test trees need: 250,000 entries, 128 levels and 180 seconds. A
// test that wants to hit a limit passes its own.
inline StorageScanOptions diskMapOptions() {
    return StorageScanOptions(250'000, 128, 180);
}

// Without an expected identity, whatever folder the path leads to is accepted. Errors for the root
// are thrown on to the caller.
inline ScanResult scanFolder(const std::string& path, const StorageScanOptions& options = diskMapOptions(),
                             const StorageScanner& scanner = StorageScanner(),
                             const StorageCancellation& cancellation = StorageCancellation::never(),
                             std::optional<StorageIdentity> expected = std::nullopt) {
    ScanResult result;
    result.inventory = scanner.scan(Url::file(path), expected, options, cancellation,
                                    [&](const StorageProgress& report) { result.reports.push_back(report); });
    return result;
}

/// The node's path below the scanned root ("" for the root).
inline std::string relativePath(const StorageInventory& inventory, const StorageNode& node) {
    const std::string& root = inventory.root().url.path();
    const std::string& path = node.url.path();
    return path == root ? std::string() : path.substr(root.size() + 1);
}

/// The node at a path below the root, or null.
inline const StorageNode* findNode(const StorageInventory& inventory, const std::string& relative) {
    for (const auto& node : inventory.nodes) {
        if (relativePath(inventory, node) == relative) {
            return &node;
        }
    }
    return nullptr;
}

using IssueList = std::vector<std::pair<std::string, StorageIssueReason>>;

/// The kept issues as (path below the root, reason), in the order they were recorded.
inline IssueList issuesOf(const StorageInventory& inventory) {
    IssueList out;
    for (const auto& issue : inventory.issues) {
        // `at` makes an issue with an invalid node id throw instead of reading past the nodes.
        out.emplace_back(relativePath(inventory, inventory.nodes.at(static_cast<std::size_t>(issue.nodeID))),
                         issue.reason);
    }
    return out;
}

/// The invariants every inventory keeps, whatever its state.
inline void expectInventoryInvariants(const StorageInventory& inventory) {
    ASSERT_FALSE(inventory.nodes.empty());
    EXPECT_FALSE(inventory.root().parentID.has_value());
    EXPECT_EQ(inventory.root().kind, StorageKind::directory);
    EXPECT_LE(inventory.issues.size(), StorageInventory::keptIssues);
    // The count may exceed the list, which stops growing at `keptIssues`.
    EXPECT_GE(inventory.issueCount, static_cast<std::int64_t>(inventory.issues.size()));
    for (std::size_t i = 0; i < inventory.nodes.size(); ++i) {
        const StorageNode& node = inventory.nodes[i];
        EXPECT_EQ(node.id, static_cast<std::int64_t>(i));
        if (i > 0) {
            ASSERT_TRUE(node.parentID.has_value()) << node.url.path();
            EXPECT_LT(*node.parentID, node.id);
        }
        std::uint64_t logical = 0;
        std::uint64_t allocated = 0;
        // Starting from the node itself also demands that the first child comes after its parent.
        std::int64_t previous = node.id;
        for (std::int64_t child : node.children) {
            const StorageNode& entry = inventory.nodes.at(static_cast<std::size_t>(child));
            EXPECT_EQ(entry.parentID, node.id);
            EXPECT_GT(child, previous); // depth-first preorder keeps listing order in the indexes
            previous = child;
            // The sums must saturate just as the scanner's do; plain additions would wrap for huge
            // sizes and report a difference.
            logical = saturatingAdd(logical, entry.logicalBytes);
            allocated = saturatingAdd(allocated, entry.allocatedBytes);
            // An incomplete entry makes its folder incomplete, and so on up to the root.
            if (!entry.complete) {
                EXPECT_FALSE(node.complete) << node.url.path();
            }
        }
        // A folder that was not entered has no children, so it must show 0 bytes.
        if (node.kind == StorageKind::directory || node.kind == StorageKind::package) {
            EXPECT_EQ(node.logicalBytes, logical) << node.url.path();
            EXPECT_EQ(node.allocatedBytes, allocated) << node.url.path();
        } else {
            EXPECT_TRUE(node.children.empty());
        }
        if (node.countedElsewhere) {
            EXPECT_EQ(node.logicalBytes, 0u);
            EXPECT_EQ(node.allocatedBytes, 0u);
        }
    }
    // Checked in this direction only: a cancelled scan also has no issues, but it is not complete.
    if (inventory.state == StorageScanState::complete) {
        EXPECT_TRUE(inventory.root().complete);
        EXPECT_EQ(inventory.issueCount, 0);
    }
}

} // namespace ostrel::testing
