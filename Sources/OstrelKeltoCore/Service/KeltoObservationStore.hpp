#pragma once

#include "OstrelKeltoCore/KeltoObservations.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace ostrel {

/// The stored observation file "app-observations-v1.json" in the service's state folder: the
/// signed, non-Apple applications the service has seen installed, newest first.
struct KeltoObservationStore {
    KeltoObservationStore() = delete;

    static constexpr std::string_view fileName = "app-observations-v1.json";
    static constexpr std::size_t maxApps = 2000;
    /// The largest file read, and the largest encoded document written.
    static constexpr std::size_t maxBytes = 2'999'999;
    static constexpr std::size_t maxGroups = 64;

    /// The invariants of one stored entry, which the reader enforces and the writer keeps: a valid
    /// identifier, a signature, at most 64 valid groups, a file URL with the extension "app" strictly
    /// inside one of the scope's application folders, no "com.apple." identifier in any letter case,
    /// and not this application's own identifier.
    static bool accepts(const KeltoObservedApp& app, const KeltoScope& scope);

    /// Decodes a stored document whole or not at all: version 1, at most 2000 entries, each
    /// accepted. Anything else throws `KeltoFailure` "App observations are damaged or unsupported.
    /// Leftover removal is unavailable.".
    static std::vector<KeltoObservedApp> read(std::string_view bytes, const KeltoScope& scope);
};

} // namespace ostrel
