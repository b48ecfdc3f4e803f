#pragma once

// Internal to the scan engine: the state of one scan.

#include "OstrelPlatform/FolderReader.hpp"
#include "OstrelPlatform/UniqueFd.hpp"
#include "OstrelStorageCore/StorageInventory.hpp"
#include "OstrelStorageCore/StorageListing.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel {

/// The file objects already counted in one scan. Only files and links on the root's device are
/// counted, so their inodes alone tell them apart. Open addressing over one flat table: a scan
/// inserts one inode per file, and a node-based set would cost an allocation each.
class StorageInodeSet {
public:
    /// True when the inode was not in the set yet.
    bool insert(std::uint64_t inode);
    std::size_t size() const { return size_; }

private:
    std::size_t slotOf(std::uint64_t inode, std::size_t mask) const;
    void grow();

    std::vector<std::uint64_t> slots_; // 0 marks a free slot; inode 0 itself is kept apart
    std::size_t size_ = 0;
    bool hasZero_ = false;
};

/// One scan from start to end: created for it, used by one thread, dropped when the inventory is
/// returned.
class StorageWalk {
public:
    /// The folder extensions (compared lower-cased) that make a folder a package.
    static const std::array<std::string_view, 29> packages;

    StorageWalk(const StorageScanOptions& options, const StorageCancellation& cancellation,
                const StorageScanner::Progress& progress, const StorageScanner::Inspect& inspect);
    StorageWalk(const StorageWalk&) = delete;
    StorageWalk& operator=(const StorageWalk&) = delete;

    /// Checks the root, walks it and assembles the inventory. Throws `StorageScanError` only while
    /// the root is checked.
    StorageInventory run(const Url& root, std::optional<StorageIdentity> expectedIdentity);

private:
    std::int64_t append(Url url, std::optional<std::int64_t> parent, const StorageMetadata* metadata);
    void walk(platform::UniqueFd fd, std::int64_t folder, const StorageMetadata& metadata,
              std::int64_t depth);
    void enter(int parentFd, const char* name, std::int64_t child, const StorageMetadata& metadata,
               std::int64_t depth);
    void mark(std::int64_t node, StorageIssueReason reason);
    bool shouldStop(std::int64_t folder);
    bool stopIsCertain() const;
    void emit(bool force);
    double elapsed() const;
    double sharedReading();
    bool isPackage(const Url& url) const;
    StorageFolderListing& listingAt(std::int64_t depth);

    StorageScanOptions options_;
    const StorageCancellation& cancellation_;
    const StorageScanner::Progress& progress_;
    const StorageScanner::Inspect& inspect_;
    Date started_;
    double began_;
    double lastProgress_;
    double reading_ = 0;         // the clock as the last throttled report read it
    bool readingShared_ = false; // and not yet taken by a stop test
    std::vector<StorageNode> nodes_;
    bool reservedUpFront_ = false;
    StorageInodeSet identities_;
    std::vector<StorageIssue> issues_;
    std::int64_t issueCount_ = 0;
    std::uint64_t logicalBytes_ = 0;
    StorageScanState state_ = StorageScanState::complete;
    std::uint64_t rootDevice_ = 0;

    platform::FolderReader reader_;
    std::vector<StorageFolderListing> listings_; // one per open folder level, reused
};

} // namespace ostrel
