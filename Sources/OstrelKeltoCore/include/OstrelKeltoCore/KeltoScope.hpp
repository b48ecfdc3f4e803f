#pragma once

#include "OstrelPlatform/Url.hpp"

#include <optional>
#include <vector>

namespace ostrel {

/// The locations the cleanup service works in.
struct KeltoScope {
    Url home;                      // standardized, links resolved
    std::vector<Url> applications; // the application roots, standardized, links resolved
    Url state;                     // the application's own state folder: standardized only, so a link
                                   // placed there stays visible to the checks that use it
    Url selfApp;                   // the application's own bundle, standardized, links resolved
    Url trash;                     // the user's Trash (freedesktop.org home trash), standardized, links
                                   // resolved, so the locations of trashed items are free of links

    /// Builds a scope, normalising the locations as the fields say. Without a Trash location the
    /// scope uses ".local/share/Trash" inside the given home, so a scope made for a temporary home
    /// never reaches the real Trash.
    KeltoScope(const Url& home, const std::vector<Url>& applications, const Url& state, const Url& selfApp,
               const std::optional<Url>& trash = std::nullopt);

    /// The scope of the running application: the home folder from the user database (the real
    /// user), the roots "/Applications" and "Applications" in the home folder, the state folder
    /// "Library/Application Support/OstrelKelto" in the home folder, the ".app" bundle holding the
    /// running executable (its folder when there is none) and the Trash at `$XDG_DATA_HOME/Trash`,
    /// else "~/.local/share/Trash".
    static KeltoScope standard();

    friend bool operator==(const KeltoScope&, const KeltoScope&) = default;
};

} // namespace ostrel
