#pragma once

#include "OstrelPlatform/Date.hpp"
#include "OstrelStorageCore/StorageNodeFields.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

enum class StorageMetric { logical, allocated };
enum class StorageKind : std::uint8_t { directory, package, file, symbolicLink, other, unavailable };
enum class StorageScanState { complete, partial, cancelled, limited };
enum class StorageIssueReason {
    permission,
    unreadable,
    changed,
    otherVolume,
    cloudOnly,
    depthLimit,
    entryLimit,
    timeLimit,
    invalidName
};

/// Byte sums stop at the largest unsigned 64-bit value instead of wrapping (sparse files can
/// report sizes that add up beyond it).
constexpr std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = a + b;
    return sum < a ? UINT64_MAX : sum;
}

inline constexpr std::array<StorageMetric, 2> allStorageMetrics = {StorageMetric::logical,
                                                                   StorageMetric::allocated};

/// Raw values: each equals its case name.
std::string_view rawValue(StorageMetric metric);
std::string_view rawValue(StorageKind kind);
std::string_view rawValue(StorageScanState state);
std::string_view rawValue(StorageIssueReason reason);

struct StorageIssue {
    std::int64_t nodeID = 0;
    StorageIssueReason reason = StorageIssueReason::unreadable;
    friend bool operator==(const StorageIssue&, const StorageIssue&) = default;
};

/// Which file-system object an entry is: device and inode.
struct StorageIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const StorageIdentity&, const StorageIdentity&) = default;
};

/// One scanned entry. `id` is its index in the inventory's node array. A node in an inventory keeps
/// its path and its children's indexes in the inventory's storage; a copy keeps its own.
struct StorageNode {
    std::int64_t id = 0;
    std::optional<std::int32_t> parentID; // an inventory holds at most 1,000,000 nodes
    StorageNodeUrl url;
    StorageChildren children;
    std::optional<StorageIdentity> identity;
    std::optional<Date> modified;
    std::uint64_t logicalBytes = 0;
    std::uint64_t allocatedBytes = 0;
    StorageKind kind = StorageKind::unavailable;
    bool complete = true;
    bool countedElsewhere = false;
    bool cloudOnly = false;

    /// The URL's last path component; the path itself when that is empty.
    std::string name() const;
    /// Only folders of kind `directory` can be entered by the map.
    bool canNavigate() const { return kind == StorageKind::directory; }
    std::uint64_t bytes(StorageMetric metric) const {
        return metric == StorageMetric::allocated ? allocatedBytes : logicalBytes;
    }

    friend bool operator==(const StorageNode&, const StorageNode&) = default;
};

} // namespace ostrel
