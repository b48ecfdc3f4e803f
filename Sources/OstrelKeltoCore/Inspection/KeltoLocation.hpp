#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// A place in the user's Library named by a bundle identifier, where an application's own data is
/// recognised.
struct KeltoLocation {
    /// The path relative to the home folder: "Library/…" with the identifier verbatim.
    std::string relative;
    /// The category an item at this place is reviewed under.
    KeltoCategory category = KeltoCategory::cache;

    /// Whether an item here may ever be offered for removal: not for containers, group containers,
    /// scripts, launch agents and retained data.
    bool removable() const;

    /// The ten exact locations of a valid identifier (`KeltoInspect::validIdentifier`), in a fixed
    /// order: caches, logs, preferences, saved state, application support, containers, HTTP
    /// storages, WebKit data, cookies and application scripts. Empty for an invalid identifier,
    /// so no path is ever built from one.
    static std::vector<KeltoLocation> exact(std::string_view identifier);

    /// Whether `url` is, below `home`, the exact location of `identifier` for `category`, at a
    /// place whose items may be offered for removal.
    static bool removableAt(std::string_view identifier, KeltoCategory category, const Url& home,
                            const Url& url);

    friend bool operator==(const KeltoLocation&, const KeltoLocation&) = default;
};

} // namespace ostrel
