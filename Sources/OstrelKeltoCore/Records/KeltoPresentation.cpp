/*
 * Sorts review items into dispositions and adds up their sizes without counting nested paths
 * twice. An item's size comes from the item itself or else from the display's estimates; the total
 * then merges items with the same path, keeps the outermost paths and lets NestedTotal weigh each
 * one against what lies inside it. Unknown and incomplete sizes are carried through to the result,
 * so a total is marked complete only when nothing was missing or capped.
 */
#include "OstrelKeltoCore/KeltoPresentation.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

namespace ostrel {

std::string_view rawValue(KeltoDisposition disposition) {
    switch (disposition) {
    case KeltoDisposition::removable:
        return "Can remove";
    case KeltoDisposition::personal:
        return "Personal data";
    case KeltoDisposition::kept:
        return "Will be kept";
    }
    return {};
}

// Searches with rawValue itself, so both directions share one set of strings. The match is exact,
// including case.
template <> std::optional<KeltoDisposition> fromRawValue<KeltoDisposition>(std::string_view raw) {
    for (KeltoDisposition disposition : allKeltoDispositions) {
        if (rawValue(disposition) == raw) {
            return disposition;
        }
    }
    return std::nullopt;
}

// Selectability is tested first: an item that cannot be selected is kept even if it would also
// need personal consent.
KeltoDisposition KeltoCandidate::disposition() const {
    if (!selectable) {
        return KeltoDisposition::kept;
    }
    return needsPersonalConsent() ? KeltoDisposition::personal : KeltoDisposition::removable;
}

// An empty list is a complete 0, while a list in which no estimate has bytes is unknown. For
// example, 5 complete plus one unknown gives 5, incomplete.
KeltoSizeEstimate KeltoSizeEstimate::total(const std::vector<KeltoSizeEstimate>& estimates) {
    if (estimates.empty()) {
        return KeltoSizeEstimate(0, true);
    }
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t sum = 0;
    bool any = false;
    bool complete = true;
    bool overflowed = false;
    for (const KeltoSizeEstimate& estimate : estimates) {
        // Updated before the skips below, so estimates without bytes and those after an overflow
        // still count towards completeness.
        complete = complete && estimate.complete();
        if (!estimate.bytes()) {
            continue;
        }
        any = true;
        if (overflowed) {
            continue;
        }
        // Compares with the room left because the addition itself would wrap around. On overflow
        // the sum stays at the largest value and is reported as incomplete.
        if (*estimate.bytes() > largest - sum) {
            sum = largest;
            overflowed = true;
        } else {
            sum += *estimate.bytes();
        }
    }
    if (!any) {
        return unknown();
    }
    return KeltoSizeEstimate(sum, complete && !overflowed);
}

std::vector<KeltoCandidate> KeltoReviewDisplay::items(KeltoDisposition disposition) const {
    std::vector<KeltoCandidate> out;
    for (const KeltoCandidate& item : review.items) {
        if (item.disposition() == disposition) {
            out.push_back(item);
        }
    }
    return out;
}

KeltoSizeEstimate KeltoReviewDisplay::size(const KeltoCandidate& item) const {
    if (item.sizeKnown) {
        return KeltoSizeEstimate(item.bytes, item.sizeComplete);
    }
    // The direct lookup is tried first; the scan below compares standardized paths and so finds
    // the same place under a differently written URL, at the cost of visiting the estimates one by
    // one.
    if (auto found = estimates.find(item.url); found != estimates.end()) {
        return found->second;
    }
    const std::string path = item.url.standardized().path();
    for (const auto& [url, estimate] : estimates) {
        if (url.standardized().path() == path) {
            return estimate;
        }
    }
    return KeltoSizeEstimate::unknown();
}

KeltoSizeEstimate KeltoReviewDisplay::total(KeltoDisposition disposition) const {
    return total(items(disposition));
}

namespace {

/// The outermost of the keys: shortest first (in characters), each kept unless it equals or lies
/// inside one already kept.
std::vector<std::string> roots(std::vector<std::string> keys) {
    std::vector<std::pair<std::size_t, std::string>> sized;
    sized.reserve(keys.size());
    for (std::string& key : keys) {
        std::size_t length = platform::characterCount(key);
        sized.emplace_back(length, std::move(key));
    }
    // A containing path is shorter than what lies inside it, so this order ensures that outer
    // paths are already kept when inner ones are tested.
    std::stable_sort(sized.begin(), sized.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> kept;
    for (auto& entry : sized) {
        bool inside = std::any_of(kept.begin(), kept.end(), [&](const std::string& outer) {
            return keltoContains(outer, entry.second);
        });
        if (!inside) {
            kept.push_back(std::move(entry.second));
        }
    }
    return kept;
}

// Holds references to the caller's keys and sizes, which must outlive it and stay unchanged, since
// results are remembered per key.
class NestedTotal {
public:
    NestedTotal(const std::vector<std::string>& keys,
                const std::unordered_map<std::string, KeltoSizeEstimate>& sizes)
        : keys_(keys), sizes_(sizes) {}

    KeltoSizeEstimate covered(const std::string& key) {
        if (auto done = memo_.find(key); done != memo_.end()) {
            return done->second;
        }
        auto own = sizes_.find(key);
        KeltoSizeEstimate ownSize = own == sizes_.end() ? KeltoSizeEstimate::unknown() : own->second;
        std::vector<std::string> below;
        for (const std::string& other : keys_) {
            if (other != key && keltoContains(key, other)) {
                below.push_back(other);
            }
        }
        KeltoSizeEstimate result = ownSize;
        if (!below.empty()) {
            std::vector<KeltoSizeEstimate> parts;
            // Only the outermost inner paths are added; each accounts for its own contents through
            // the recursion, which ends because every step goes to a strictly inner path.
            for (const std::string& inner : roots(below)) {
                parts.push_back(covered(inner));
            }
            KeltoSizeEstimate belowTotal = KeltoSizeEstimate::total(parts);
            // A complete own size already includes the contents, so own 100 with 80 below stays
            // 100, complete. If 130 lies below, the two contradict each other and the result is
            // 130, incomplete.
            if (ownSize.complete() && (!belowTotal.bytes() || *belowTotal.bytes() <= *ownSize.bytes())) {
                result = ownSize;
            } else if (!ownSize.bytes() && !belowTotal.bytes()) {
                result = KeltoSizeEstimate::unknown();
            } else {
                result = KeltoSizeEstimate(
                    std::max(ownSize.bytes().value_or(0), belowTotal.bytes().value_or(0)), false);
            }
        }
        memo_.emplace(key, result);
        return result;
    }

private:
    const std::vector<std::string>& keys_;
    const std::unordered_map<std::string, KeltoSizeEstimate>& sizes_;
    std::unordered_map<std::string, KeltoSizeEstimate> memo_;
};

} // namespace

KeltoSizeEstimate KeltoReviewDisplay::total(const std::vector<KeltoCandidate>& items) const {
    if (items.empty()) {
        return KeltoSizeEstimate(0, true);
    }
    std::vector<std::string> keys; // in order of first sight
    std::unordered_map<std::string, KeltoSizeEstimate> sizes;
    for (const KeltoCandidate& item : items) {
        std::string key = item.url.standardized().path();
        // Removes a trailing slash so that "/a/b/" and "/a/b" share one key and are not counted
        // twice.
        if (!key.empty() && key.back() == '/') {
            key.pop_back();
        }
        KeltoSizeEstimate estimate = size(item);
        auto stored = sizes.find(key);
        if (stored == sizes.end()) {
            keys.push_back(key);
            sizes.emplace(std::move(key), estimate);
        } else if (estimate.complete() || estimate.bytes().value_or(0) > stored->second.bytes().value_or(0)) {
            stored->second = estimate;
        }
    }
    NestedTotal nested(keys, sizes);
    std::vector<KeltoSizeEstimate> parts;
    for (const std::string& key : roots(keys)) {
        parts.push_back(nested.covered(key));
    }
    return KeltoSizeEstimate::total(parts);
}

} // namespace ostrel
