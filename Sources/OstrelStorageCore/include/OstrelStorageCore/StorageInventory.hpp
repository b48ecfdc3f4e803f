#pragma once

#include "OstrelPlatform/Date.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelPlatform/Uuid.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"
#include "OstrelStorageCore/StorageNode.hpp"
#include "OstrelStorageCore/StorageNodes.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {
struct StorageProgress {
    std::int64_t entries = 0;
    std::uint64_t logicalBytes = 0;
    double elapsed = 0;
};

/// The limits of one scan, clamped when the record is made.
class StorageScanOptions {
public:
    StorageScanOptions(std::int64_t maxEntries, std::int64_t maxDepth, double maxDuration);

    std::int64_t maxEntries() const { return maxEntries_; }
    std::int64_t maxDepth() const { return maxDepth_; }
    double maxDuration() const { return maxDuration_; }

    friend bool operator==(const StorageScanOptions&, const StorageScanOptions&) = default;

private:
    std::int64_t maxEntries_;
    std::int64_t maxDepth_;
    double maxDuration_;
};

/// The refusal of a scan, raised only while the root is checked.
class StorageScanError : public Error {
public:
    enum class Case { unavailable, notDirectory, remoteVolume, cloudPolicyUnavailable };

    static StorageScanError unavailable(int code);
    static StorageScanError notDirectory();
    static StorageScanError remoteVolume();
    static StorageScanError cloudPolicyUnavailable();

    Case kind() const { return kind_; }
    /// The system error number of `unavailable`; 0 for the other cases.
    int code() const { return code_; }
    std::string errorDescription() const { return what(); }

private:
    StorageScanError(Case kind, int code);
    Case kind_;
    int code_;
};

struct StorageProjection;

/// The result of one scan: the nodes with the root first, the final state and the issues.
struct StorageInventory {
    static constexpr std::size_t keptIssues = 256;

    Uuid id;
    Date started;
    Date finished;
    StorageNodes nodes;
    StorageScanState state = StorageScanState::complete;
    std::vector<StorageIssue> issues;
    std::int64_t issueCount = 0;

    /// `nodes[0]`; an inventory always has it.
    const StorageNode& root() const { return nodes.front(); }

    /// True when the node has an identity and a fresh `lstat` of its path (links not followed)
    /// gives the same device and inode.
    bool stillMatches(const StorageNode& node) const;

    /// One view of the inventory for the disk map (see StorageProjection.hpp). Throws
    /// `CancellationError` when the token is set while it runs.
    StorageProjection
    projection(std::int64_t nodeID, StorageMetric metric, std::int64_t maxSectors, std::int64_t rowLimit,
               std::int64_t rowOffset,
               const StorageCancellation& cancellation = StorageCancellation::never()) const;
};

} // namespace ostrel
