/*
 * Turns raw file status into the facts a walk works with, and runs each scan as a fresh
 * `StorageWalk` that holds all of that scan's state.
 */
#include "OstrelStorageCore/StorageScanner.hpp"

#include "Walk/StorageWalk.hpp"

namespace ostrel {

StorageMetadata StorageMetadata::from(const platform::FileStatus& status) {
    StorageMetadata metadata;
    metadata.device = status.device;
    metadata.inode = status.inode;
    metadata.mode = static_cast<std::uint16_t>(status.mode & 0xFFFFu);
    metadata.logical = status.size > 0 ? static_cast<std::uint64_t>(status.size) : 0;
    if (status.blocks > 0) {
        auto blocks = static_cast<std::uint64_t>(status.blocks);
        // Saturates instead of wrapping on overflow; 8 blocks give 4096 bytes.
        metadata.allocated = blocks > UINT64_MAX / 512 ? UINT64_MAX : blocks * 512;
    }
    metadata.dataless = status.dataless || (status.flags & platform::datalessFlag) != 0;
    metadata.modified = status.modified;
    metadata.changed = status.changed;
    return metadata;
}

// The walk recognises `unchanged` by its address and then skips the hook, which saves building a
// URL for each entry.
StorageScanner::StorageScanner() : inspect(&StorageScanner::unchanged) {}

StorageMetadata StorageScanner::unchanged(const StorageMetadata& metadata, const Url&) {
    return metadata;
}

StorageInventory StorageScanner::scan(const Url& root, std::optional<StorageIdentity> expectedIdentity,
                                      const StorageScanOptions& options,
                                      const StorageCancellation& cancellation,
                                      const Progress& progress) const {
    // The walk keeps references to the token, the callback and the hook, so it must not outlive
    // this call.
    StorageWalk walk(options, cancellation, progress, inspect, mode);
    return walk.run(root, expectedIdentity);
}

} // namespace ostrel
