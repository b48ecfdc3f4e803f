#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <vector>

namespace ostrel {

/// The overlap rule applied to the items of every review before it is stored.
struct KeltoReviewSafety {
    KeltoReviewSafety() = delete;

    /// The items in the same order, where every selectable item whose standardized path equals,
    /// contains or lies inside the path of another listed item (any item with another `id`,
    /// selectable or not) becomes kept with the overlap reason, so no checked item can carry
    /// another listed item with it. Items already kept keep their own reason.
    static std::vector<KeltoCandidate> retainingOverlaps(const std::vector<KeltoCandidate>& items);
};

} // namespace ostrel
