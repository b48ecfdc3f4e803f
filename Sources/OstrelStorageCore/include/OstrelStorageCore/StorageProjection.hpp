#pragma once

#include "OstrelStorageCore/StorageInventory.hpp"

#include <optional>
#include <vector>

namespace ostrel {

/// One wedge of the two-ring map.
struct StorageSector {
    std::int64_t id = 0;
    std::optional<std::int64_t> nodeID; // absent for the wedge of all remaining smaller entries
    std::int64_t parentID = 0;
    std::int64_t depth = 0;
    std::int64_t colorIndex = 0;
    double startAngle = 0;
    double endAngle = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const StorageSector&, const StorageSector&) = default;
};

/// Everything the disk map shows of one focus folder at once.
struct StorageProjection {
    std::int64_t nodeID = 0;
    std::vector<StorageNode> rows;
    std::int64_t rowCount = 0;
    std::int64_t rowOffset = 0;
    std::vector<StorageNode> largeFiles;
    std::vector<StorageSector> sectors;
    std::vector<StorageNode> breadcrumbs;

    /// The sector of the given ring under an angle (any value, in radians), or nothing.
    std::optional<StorageSector> hit(double angle, std::int64_t depth) const;
};

} // namespace ostrel
