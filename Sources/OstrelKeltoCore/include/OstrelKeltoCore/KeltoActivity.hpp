#pragma once

#include "OstrelPlatform/Url.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

/// A snapshot of the user's running processes, with the tests whether it blocks an application or
/// a project folder. An unreadable process list is carried as `available` false, which blocks
/// everything.
struct KeltoActivity {
    std::vector<std::string> executables;        // paths of the processes' executables
    std::vector<std::string> workingDirectories; // paths of their working directories
    std::vector<std::string> bundleIdentifiers;  // identifiers of the applications they belong to
    bool available = false;

    /// Treat the application as running: the snapshot is unavailable, the identifier equals a running
    /// application's identifier ignoring case, or an executable is the bundle's path or lies below it.
    /// The bundle's path is used as given (callers pass resolved bundle URLs).
    bool blocksApp(const Url& app, const std::optional<std::string>& identifier) const;

    /// The snapshot is unavailable, or a working directory, and then an executable, is the project's
    /// path or lies below it.
    bool blocksProject(const Url& project) const;
};

} // namespace ostrel
