#pragma once

#include "OstrelPlatform/Date.hpp"
#include "OstrelPlatform/Url.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

/// One remembered signed, non-Apple application of the observation file; a leftover item carries
/// a copy of it. It has no equality of its own: whoever compares two compares their fields.
struct KeltoObservedApp {
    std::string identifier;
    std::string name;
    Url url;               // the bundle's location when it was seen
    std::string signature; // never empty in a stored entry
    std::vector<std::string> groups;
    Date observed; // when it was last seen
};

/// The stored observation document.
struct KeltoObservations {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::vector<KeltoObservedApp> apps; // newest `observed` first
};

} // namespace ostrel
