#pragma once

#include "OstrelKeltoCore/KeltoProbe.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"
#include "OstrelStorageCore/StorageInventory.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel {

/// The three buckets in which the review views show the items.
enum class KeltoDisposition { removable, personal, kept };

inline constexpr std::array<KeltoDisposition, 3> allKeltoDispositions = {
    KeltoDisposition::removable, KeltoDisposition::personal, KeltoDisposition::kept};

/// The raw value, which is also the display text and the identifier: "Can remove",
/// "Personal data", "Will be kept".
std::string_view rawValue(KeltoDisposition disposition);
inline std::string_view id(KeltoDisposition disposition) {
    return rawValue(disposition);
}
template <> std::optional<KeltoDisposition> fromRawValue<KeltoDisposition>(std::string_view raw);

/// A size that is exact, a lower bound or unknown. An estimate without bytes is never complete.
class KeltoSizeEstimate {
public:
    /// Keeps `complete` only when there are bytes.
    KeltoSizeEstimate(std::optional<std::uint64_t> bytes, bool complete)
        : bytes_(bytes), complete_(bytes.has_value() && complete) {}

    static KeltoSizeEstimate unknown() { return KeltoSizeEstimate(std::nullopt, false); }

    const std::optional<std::uint64_t>& bytes() const { return bytes_; }
    bool complete() const { return complete_; }

    /// The sum of the estimates, saturating at 2^64 − 1: 0 bytes complete for none, unknown when
    /// none has bytes, otherwise complete only when every estimate is complete and nothing
    /// overflowed.
    static KeltoSizeEstimate total(const std::vector<KeltoSizeEstimate>& estimates);

    /// The limits of the application model's size measurement: 25000 entries, depth 64, 2 seconds.
    static StorageScanOptions defaultMeasurement() { return StorageScanOptions(25000, 64, 2); }

    /// Measures one path; never fails. A link anywhere on the path, a cloud-only item, anything but
    /// a folder or a regular file, a stamp that cannot be read or that changes, a failed or
    /// canceled scan and a set token all give `unknown`. A folder's scan that stops early gives a
    /// lower bound. Blocks while a folder is scanned.
    static KeltoSizeEstimate measure(const Url& url, const StorageScanOptions& options,
                                     const StorageCancellation& cancellation,
                                     const KeltoProbe& probe = KeltoProbe());

    friend bool operator==(const KeltoSizeEstimate&, const KeltoSizeEstimate&) = default;

private:
    std::optional<std::uint64_t> bytes_;
    bool complete_;
};

/// A review with the sizes measured for its items, grouped for display.
struct KeltoReviewDisplay {
    KeltoReview review;
    std::map<Url, KeltoSizeEstimate> estimates; // keyed by item URL

    /// The review's items of one bucket, in review order.
    std::vector<KeltoCandidate> items(KeltoDisposition disposition) const;
    /// The item's own size when it carries one, else the estimate measured for its URL, else one
    /// measured for the same standardized path, else unknown.
    KeltoSizeEstimate size(const KeltoCandidate& item) const;
    /// `total(of:)` of one bucket's items.
    KeltoSizeEstimate total(KeltoDisposition disposition) const;
    /// The size of a set of items without counting nested paths twice: an item inside another
    /// listed item counts only through the outer one, whose size stays exact only when it is
    /// exact and no smaller than what lies inside it.
    KeltoSizeEstimate total(const std::vector<KeltoCandidate>& items) const;
};

} // namespace ostrel
