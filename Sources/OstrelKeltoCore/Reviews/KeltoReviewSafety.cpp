/*
 * Withdraws the selection of review items whose paths overlap, comparing each selectable item with
 * the others by standardized path and changing only the copies it returns.
 */
#include "Reviews/KeltoReviewSafety.hpp"

#include "Inspection/KeltoPaths.hpp"

#include <string>

namespace ostrel {

std::vector<KeltoCandidate> KeltoReviewSafety::retainingOverlaps(const std::vector<KeltoCandidate>& items) {
    std::vector<std::string> paths;
    paths.reserve(items.size());
    for (const KeltoCandidate& item : items) {
        paths.push_back(item.url.standardized().path());
    }
    std::vector<KeltoCandidate> out;
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        out.push_back(items[i]);
        if (!items[i].selectable) {
            continue;
        }
        const std::string& a = paths[i];
        // Runs over the whole list, not from i + 1: with "/a" and "/a/b" both selectable, each
        // must find the other, or the later one would stay selectable.
        for (std::size_t j = 0; j < items.size(); ++j) {
            if (items[j].id == items[i].id) {
                continue;
            }
            const std::string& b = paths[j];
            if (keltoContains(a, b) || keltoContains(b, a)) {
                out.back().selectable = false;
                out.back().reason = "Overlapping paths are listed separately. This item is kept so no other "
                                    "listed data moves "
                                    "implicitly.";
                break;
            }
        }
    }
    return out;
}

} // namespace ostrel
