/*
 * Checks the small value types around a scan without touching the disk: how limits are clamped,
 * which sentence an error shows, that cancelling is permanent, and how a node answers for its
 * name, size and navigation.
 */
#include "OstrelStorageCore/StorageInventory.hpp"

#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ostrel;

// Entries are held to 1..1,000,000, depth to 0..256 and duration to 0.01..900 seconds. NaN
// compares false with both bounds, so an ordinary clamp would let it through; it has to end up at
// the lower bound.
TEST(StorageScanOptions, ClampsEveryLimit) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::int64_t entries, depth;
        double duration;
        std::int64_t wantEntries, wantDepth;
        double wantDuration;
    } cases[] = {
        {0, -5, 0, 1, 0, 0.01},           {2'000'000, 300, -1, 1'000'000, 256, 0.01},
        {5, 3, std::nan(""), 5, 3, 0.01}, {5, 3, 1000, 5, 3, 900},
        {5, 3, inf, 5, 3, 900},           {5, 3, -inf, 5, 3, 0.01},
        {12000, 64, 0.5, 12000, 64, 0.5},
    };
    for (const auto& c : cases) {
        StorageScanOptions options(c.entries, c.depth, c.duration);
        EXPECT_EQ(options.maxEntries(), c.wantEntries);
        EXPECT_EQ(options.maxDepth(), c.wantDepth);
        EXPECT_EQ(options.maxDuration(), c.wantDuration);
    }
}

TEST(StorageScanError, Sentences) {
    EXPECT_STREQ(
        StorageScanError::unavailable(EACCES).what(),
        "This folder could not be read. Choose an accessible folder or review this app’s access in System "
        "Settings.");
    // Both permission codes share one sentence, while a stale handle reads as a folder that has
    // gone.
    EXPECT_STREQ(StorageScanError::unavailable(EPERM).what(), StorageScanError::unavailable(EACCES).what());
    EXPECT_STREQ(StorageScanError::unavailable(ESTALE).what(),
                 "This folder is no longer available. Choose it again.");
    EXPECT_STREQ(StorageScanError::notDirectory().what(), "Choose a folder or local volume.");
    EXPECT_STREQ(StorageScanError::remoteVolume().what(),
                 "Choose a local folder or connected drive. Network volumes are not scanned.");
    EXPECT_STREQ(StorageScanError::cloudPolicyUnavailable().what(),
                 "Cloud download protection could not be enabled. Restart the app and try again.");
}

TEST(StorageCancellation, StaysCancelled) {
    StorageCancellation token;
    EXPECT_FALSE(token.isCancelled());
    token.cancel();
    // Cancelling twice has the same effect as cancelling once.
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    // Cancelling one token must not reach the shared default that callers pass when they never
    // cancel.
    EXPECT_FALSE(StorageCancellation::never().isCancelled());
}

TEST(StorageNode, NameNavigationAndBytes) {
    StorageNode root;
    root.url = Url::file("/");
    // The root path has no last component, so its name is the path itself.
    EXPECT_EQ(root.name(), "/");
    StorageNode node;
    node.url = Url::file("/a/b.app");
    node.logicalBytes = 5;
    node.allocatedBytes = 4096;
    EXPECT_EQ(node.name(), "b.app");
    EXPECT_EQ(node.bytes(StorageMetric::logical), 5u);
    EXPECT_EQ(node.bytes(StorageMetric::allocated), 4096u);
    // A package is a folder on disk, yet it is refused here like a file.
    for (auto kind : {StorageKind::package, StorageKind::file, StorageKind::symbolicLink, StorageKind::other,
                      StorageKind::unavailable}) {
        node.kind = kind;
        EXPECT_FALSE(node.canNavigate());
    }
    node.kind = StorageKind::directory;
    EXPECT_TRUE(node.canNavigate());
}
