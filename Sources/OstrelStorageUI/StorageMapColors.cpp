/*
 * Finds the colour slot of a node by climbing from it towards the focused folder until a drawn
 * wedge covers it, and maps slots to palette entries.
 */
#include "StorageMapColors.hpp"

#include <cstdlib>

namespace ostrel::StorageMapColors {

std::optional<std::int64_t> index(const StorageNode& node, const StorageInventory& inventory,
                                  const StorageProjection& projection, StorageMetric metric) {
    if (node.countedElsewhere || node.bytes(metric) == 0) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(inventory.nodes.size());
    std::int64_t current = node.id;
    while (current >= 0 && current < count && current != projection.nodeID) {
        for (const StorageSector& sector : projection.sectors) {
            // A wedge of its own wins over any aggregate, so this search comes before the step to
            // the parent.
            if (sector.nodeID == current) {
                return sector.colorIndex;
            }
        }
        const std::optional<std::int64_t>& parent =
            inventory.nodes[static_cast<std::size_t>(current)].parentID;
        if (!parent) {
            break;
        }
        current = *parent;
        for (const StorageSector& sector : projection.sectors) {
            // No wedge matched the child, so an aggregate under this parent is taken to contain
            // it.
            if (!sector.nodeID && sector.parentID == current) {
                return sector.colorIndex;
            }
        }
    }
    return std::nullopt;
}

const ThemeColor& color(const std::vector<ThemeColor>& palette, std::int64_t slot) {
    const auto size = static_cast<std::int64_t>(palette.size());
    // The remainder wraps large slots: with 5 colours, 7 and -7 both give entry 2.
    return palette[static_cast<std::size_t>(std::llabs(slot) % size)];
}

} // namespace ostrel::StorageMapColors
