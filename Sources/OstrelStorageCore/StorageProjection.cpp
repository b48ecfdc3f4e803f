#include "OstrelStorageCore/StorageProjection.hpp"

#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace ostrel {

namespace {

constexpr double fullCircle = 2 * std::numbers::pi;
constexpr double minimumSpan = 0.014;
constexpr std::int64_t innerWedges = 32;
constexpr std::int64_t outerWedges = 12;
constexpr std::size_t largeFileCount = 100;

// The node's name as `StorageNode::name()` gives it, without copying it.
std::string_view nameOf(const StorageNode& node) {
    const std::string_view path = node.url.pathView();
    if (!node.url.isFile() || path == "/") {
        return path;
    }
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.empty() ? path : last;
}

class Projector {
public:
    Projector(const StorageInventory& inventory, StorageMetric metric,
              const StorageCancellation& cancellation)
        : nodes_(inventory.nodes), metric_(metric), cancellation_(cancellation) {}

    const StorageNode& node(std::int64_t index) const { return nodes_[static_cast<std::size_t>(index)]; }
    std::uint64_t bytes(std::int64_t index) const { return node(index).bytes(metric_); }

    // A folder's entries in map order: largest first, equal sizes by name as the file browser
    // orders them, entries still equal in listing order. With `nonEmptyOnly` the entries of
    // 0 bytes, which come last in that order, are left out before sorting.
    std::vector<std::int64_t> mapOrder(const StorageNode& folder, bool nonEmptyOnly) const {
        std::vector<std::int64_t> entries;
        entries.reserve(folder.children.size());
        for (std::int64_t child : folder.children) {
            cancellation_.throwIfCancelled();
            if (!nonEmptyOnly || bytes(child) > 0) {
                entries.push_back(child);
            }
        }
        std::stable_sort(entries.begin(), entries.end(), [this](std::int64_t a, std::int64_t b) {
            cancellation_.throwIfCancelled();
            std::uint64_t left = bytes(a);
            std::uint64_t right = bytes(b);
            if (left != right) {
                return left > right;
            }
            return platform::localizedStandardCompare(nameOf(node(a)), nameOf(node(b))) < 0;
        });
        return entries;
    }

    // Files and packages below the focus, largest first, equal sizes by identifier; folders of
    // kind `directory` are descended into, packages are taken whole. Only the first ones are kept
    // on the way, in a heap whose top is the one that would go last, so the walk holds no list of
    // every file and never goes back to the nodes.
    std::vector<std::int64_t> largeFiles(const StorageNode& focus) const {
        struct Found {
            std::uint64_t bytes;
            std::int64_t id;
        };
        const auto comesFirst = [](const Found& a, const Found& b) {
            return a.bytes != b.bytes ? a.bytes > b.bytes : a.id < b.id;
        };
        std::vector<Found> kept;
        kept.reserve(largeFileCount);
        // Children go onto the stack last first, so nodes are visited in index order, which is the
        // order they lie in memory.
        std::vector<std::int64_t> stack(focus.children.rbegin(), focus.children.rend());
        while (!stack.empty()) {
            std::int64_t index = stack.back();
            stack.pop_back();
            cancellation_.throwIfCancelled();
            const StorageNode& visited = node(index);
            switch (visited.kind) {
            case StorageKind::directory:
                stack.insert(stack.end(), visited.children.rbegin(), visited.children.rend());
                break;
            case StorageKind::file:
            case StorageKind::package:
                if (std::uint64_t size = visited.bytes(metric_); size > 0 && !visited.countedElsewhere) {
                    const Found found{size, index};
                    if (kept.size() < largeFileCount) {
                        kept.push_back(found);
                        std::push_heap(kept.begin(), kept.end(), comesFirst);
                    } else if (comesFirst(found, kept.front())) {
                        std::pop_heap(kept.begin(), kept.end(), comesFirst);
                        kept.back() = found;
                        std::push_heap(kept.begin(), kept.end(), comesFirst);
                    }
                }
                break;
            default:
                break;
            }
        }
        std::sort_heap(kept.begin(), kept.end(), comesFirst);
        std::vector<std::int64_t> out;
        out.reserve(kept.size());
        for (const Found& found : kept) {
            out.push_back(found.id);
        }
        return out;
    }

    // Adds the wedges of one ring over `entries` (non-empty, in map order) between two angles.
    // At most `limit` + 1 wedges: an entry gets its own wedge while its index is below the limit
    // and its span is wide enough, the last entry always; the rest share one remainder wedge.
    void ring(const std::vector<std::int64_t>& entries, std::int64_t parent, std::int64_t depth,
              std::optional<std::int64_t> colorIndex, double start, double end, std::int64_t limit,
              std::vector<StorageSector>& sectors) const {
        double total = 0;
        for (std::int64_t entry : entries) {
            total += static_cast<double>(bytes(entry));
        }
        if (!(total > 0)) {
            return;
        }
        double cursor = start;
        for (std::size_t j = 0; j < entries.size(); ++j) {
            auto index = static_cast<std::int64_t>(j);
            double entryBytes = static_cast<double>(bytes(entries[j]));
            double span = depth == 0 ? entryBytes * fullCircle / total : (end - start) * entryBytes / total;
            bool last = j + 1 == entries.size();
            StorageSector sector;
            sector.id = static_cast<std::int64_t>(sectors.size());
            sector.parentID = parent;
            sector.depth = depth;
            sector.colorIndex = colorIndex.value_or(index);
            sector.startAngle = cursor;
            if (last || (index < limit && span >= minimumSpan)) {
                sector.nodeID = entries[j];
                sector.endAngle = last ? end : cursor + span;
                sector.bytes = bytes(entries[j]);
                cursor = sector.endAngle;
                sectors.push_back(sector);
                continue;
            }
            sector.endAngle = end;
            std::uint64_t rest = 0;
            for (std::size_t k = j; k < entries.size(); ++k) {
                rest = saturatingAdd(rest, bytes(entries[k]));
            }
            sector.bytes = rest;
            sectors.push_back(sector);
            return;
        }
    }

private:
    const StorageNodes& nodes_;
    StorageMetric metric_;
    const StorageCancellation& cancellation_;
};

} // namespace

StorageProjection StorageInventory::projection(std::int64_t nodeID, StorageMetric metric,
                                               std::int64_t maxSectors, std::int64_t rowLimit,
                                               std::int64_t rowOffset,
                                               const StorageCancellation& cancellation) const {
    cancellation.throwIfCancelled();
    Projector projector(*this, metric, cancellation);
    StorageProjection result;
    auto count = static_cast<std::int64_t>(nodes.size());
    result.nodeID = nodeID >= 0 && nodeID < count ? nodeID : 0;
    const StorageNode& focus = projector.node(result.nodeID);

    std::vector<std::int64_t> entries;
    if (focus.kind == StorageKind::directory) {
        entries = projector.mapOrder(focus, false);
    }

    std::int64_t pageSize = std::clamp<std::int64_t>(rowLimit, 1, 500);
    auto entryCount = static_cast<std::int64_t>(entries.size());
    std::int64_t lastPage = entryCount > 0 ? pageSize * ((entryCount - 1) / pageSize) : 0;
    std::int64_t offset = std::max<std::int64_t>(std::min(rowOffset / pageSize * pageSize, lastPage), 0);
    std::int64_t pageEnd = std::min(offset + pageSize, entryCount);
    for (std::int64_t i = offset; i < pageEnd; ++i) {
        result.rows.push_back(projector.node(entries[static_cast<std::size_t>(i)]));
    }
    result.rowCount = entryCount;
    result.rowOffset = offset;

    for (std::int64_t index : projector.largeFiles(focus)) {
        result.largeFiles.push_back(projector.node(index));
    }

    // Parents always have smaller indexes than their children; the bound keeps a malformed
    // inventory from looping.
    for (std::int64_t index = result.nodeID, steps = 0; steps < count; ++steps) {
        const StorageNode& crumb = projector.node(index);
        result.breadcrumbs.push_back(crumb);
        if (!crumb.parentID || *crumb.parentID < 0 || *crumb.parentID >= count) {
            break;
        }
        index = *crumb.parentID;
    }
    std::reverse(result.breadcrumbs.begin(), result.breadcrumbs.end());

    std::int64_t budget = std::clamp<std::int64_t>(maxSectors, 1, 256);
    std::vector<std::int64_t> inner;
    for (std::int64_t entry : entries) {
        if (projector.bytes(entry) > 0) {
            inner.push_back(entry);
        }
    }
    projector.ring(inner, result.nodeID, 0, std::nullopt, 0, fullCircle, std::min(budget, innerWedges) - 1,
                   result.sectors);

    std::size_t innerCount = result.sectors.size();
    for (std::size_t i = 0; i < innerCount; ++i) {
        StorageSector wedge = result.sectors[i];
        auto made = static_cast<std::int64_t>(result.sectors.size());
        if (!wedge.nodeID || projector.node(*wedge.nodeID).kind != StorageKind::directory || made >= budget) {
            continue;
        }
        std::vector<std::int64_t> children = projector.mapOrder(projector.node(*wedge.nodeID), true);
        projector.ring(children, *wedge.nodeID, 1, wedge.colorIndex, wedge.startAngle, wedge.endAngle,
                       std::min(budget - made, outerWedges) - 1, result.sectors);
    }
    result.sectors.shrink_to_fit();
    return result;
}

std::optional<StorageSector> StorageProjection::hit(double angle, std::int64_t depth) const {
    double normalized = std::fmod(std::fmod(angle, fullCircle) + fullCircle, fullCircle);
    for (const StorageSector& sector : sectors) {
        if (sector.depth == depth && sector.startAngle <= normalized && sector.endAngle > normalized) {
            return sector;
        }
    }
    return std::nullopt;
}

} // namespace ostrel
