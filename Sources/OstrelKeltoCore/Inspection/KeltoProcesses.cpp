// The process snapshot and the project guard of `KeltoInspect` (declared in KeltoInspection.hpp).
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelPlatform/Text.hpp"

#include <array>
#include <string_view>
#include <unistd.h>
#include <unordered_set>

namespace ostrel {
namespace {

/// The bundle an executable runs from: the path up to and including its first component that ends
/// in ".app" (letter case as it stands), so a helper nested in a suite names the suite.
std::optional<std::string> enclosingBundle(const std::string& executable) {
    std::string bundle;
    std::size_t start = 0;
    while (start < executable.size()) {
        std::size_t slash = executable.find('/', start);
        std::size_t end = slash == std::string::npos ? executable.size() : slash;
        std::string_view part(executable.data() + start, end - start);
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        bundle += '/';
        bundle += part;
        if (part.ends_with(".app")) {
            return bundle;
        }
    }
    return std::nullopt;
}

/// The folders no project may be in: the system's own and the kernel's.
constexpr std::array<std::string_view, 14> systemPrefixes = {
    "/System", "/Library", "/usr", "/bin", "/sbin", "/dev", "/private/etc", "/private/var/db",
    // Where Linux keeps what the two "/private" folders hold, and the kernel's file systems.
    "/etc", "/var/lib", "/proc", "/sys", "/run", "/boot"};

} // namespace

KeltoActivity KeltoInspect::liveActivity() {
    return liveActivity(platform::ProcessList::system());
}

KeltoActivity KeltoInspect::liveActivity(const platform::ProcessList& processes,
                                         const KeltoInspectReads& reads) {
    KeltoActivity activity;
    try {
        auto identifiers = processes.identifiers();
        if (!identifiers || identifiers->empty()) {
            return KeltoActivity{};
        }
        const pid_t self = ::getpid();
        const uid_t user = ::getuid();
        std::unordered_set<std::string> seenBundles;
        std::unordered_set<std::string> seenIdentifiers;
        for (pid_t pid : *identifiers) {
            if (pid < 1 || pid == self) {
                continue;
            }
            auto owner = processes.realUser(pid);
            if (!owner || *owner != user) {
                continue;
            }
            if (auto executable = processes.executable(pid)) {
                activity.executables.push_back(*executable);
                auto bundle = enclosingBundle(*executable);
                if (bundle && seenBundles.insert(*bundle).second) {
                    try {
                        KeltoMetadata metadata = appMetadata(Url::file(*bundle), reads);
                        auto identifier = metadata.identifier();
                        if (identifier && seenIdentifiers.insert(*identifier).second) {
                            activity.bundleIdentifiers.push_back(*identifier);
                        }
                    } catch (const Error&) {
                        // An unreadable bundle names no application; its executable still counts.
                    }
                }
            }
            if (auto directory = processes.workingDirectory(pid); directory && !directory->empty()) {
                activity.workingDirectories.push_back(*directory);
            }
        }
    } catch (...) {
        // Only memory exhaustion lands here: the processes are unknown, so everything is blocked.
        return KeltoActivity{};
    }
    activity.available = true;
    return activity;
}

bool KeltoInspect::allowedProject(const Url& folder, const KeltoScope& scope) {
    if (!folder.isFile()) {
        return false;
    }
    const std::string& path = folder.path();
    if (path == "/" || path == scope.home.path()) {
        return false;
    }
    for (std::string_view prefix : systemPrefixes) {
        if (keltoContains(prefix, path)) {
            return false;
        }
    }
    for (const Url& root : scope.applications) {
        if (keltoContains(root.path(), path)) {
            return false;
        }
    }
    if (keltoContains(scope.home.appending("Library").path(), path)) {
        return false;
    }
    for (const std::string& component : folder.pathComponents()) {
        if (platform::asciiLowercased(component).ends_with(".app") || component.starts_with(".")) {
            return false;
        }
    }
    return true;
}

} // namespace ostrel
