#pragma once

// Bundles, property lists and scopes built on disk for the inspection tests.

#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "TestSupport/PropertyListBuilders.hpp"
#include "TestSupport/TempDir.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <utility>
#include <vector>

namespace ostrel::testing {

inline PlistEntries toolEntries(const std::string& identifier = "com.example.tool") {
    return {{"CFBundleIdentifier", identifier},
            {"CFBundleExecutable", "Tool"},
            {"CFBundleName", "Tool"},
            {"CFBundleShortVersionString", "2.1"}};
}

/// A temporary folder with "Applications" as the one application root and a home beside it.
struct AppsFolder {
    TempDir dir;
    std::string apps = dir.mkdir("Applications");
    std::string home = dir.mkdir("home");
    KeltoScope scope{Url::file(home),
                     {Url::file(apps)},
                     Url::file(home + "/Library/Application Support/OstrelKelto"),
                     Url::file(apps + "/Ostrel Kelto.app")};

    /// Writes "<relative>/Contents/Info.plist" (or "<relative>/Info.plist" when flat) below the
    /// application root and returns the bundle's path.
    std::string bundle(const std::string& relative, const std::string& plist, bool flat = false) const {
        dir.write("Applications/" + relative + (flat ? "/Info.plist" : "/Contents/Info.plist"), plist);
        return apps + "/" + relative;
    }
};

/// Moves an entry's modification time by one second: a change every stamp sees.
inline void touch(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throw std::runtime_error("touch: no such entry " + path);
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 1;
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

/// Operations that answer as given and count their calls.
struct FakeSigner {
    std::optional<std::string> signature = "c2lnbmVk";
    std::vector<std::string> groups;
    int signatureCalls = 0;
    int groupsCalls = 0;
    std::function<void()> duringSignature;

    KeltoInspect::SignatureOperation signatureOperation() {
        return [this](const Url&, const std::string&) {
            ++signatureCalls;
            if (duringSignature) {
                duringSignature();
            }
            return signature;
        };
    }
    KeltoInspect::GroupsOperation groupsOperation() {
        return [this](const Url&, const std::string&) {
            ++groupsCalls;
            return groups;
        };
    }
};

} // namespace ostrel::testing
