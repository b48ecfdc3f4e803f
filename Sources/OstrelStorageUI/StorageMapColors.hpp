#pragma once

#include "OstrelStorageCore/StorageProjection.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <optional>
#include <vector>

namespace ostrel {

/// Which palette slot a node is drawn in, so the file list colours an item like the wedge that
/// holds it.
namespace StorageMapColors {

/// The slot of the node's own wedge, else of its nearest drawn ancestor or of the aggregate wedge
/// it was folded into; nothing for the focused folder itself, for anything outside it, for a
/// further hard link counted elsewhere and for an item without bytes for the metric.
std::optional<std::int64_t> index(const StorageNode& node, const StorageInventory& inventory,
                                  const StorageProjection& projection, StorageMetric metric);

/// The palette entry of a slot: |slot| modulo the palette's size. The palette is never empty.
const ThemeColor& color(const std::vector<ThemeColor>& palette, std::int64_t slot);

} // namespace StorageMapColors
} // namespace ostrel
