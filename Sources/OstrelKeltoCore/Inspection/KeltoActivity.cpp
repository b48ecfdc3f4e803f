/*
 * Decides whether an application or a project is in use by matching its path, and for applications
 * also the bundle identifier, against the recorded running processes; the first match settles the
 * answer.
 */
#include "OstrelKeltoCore/KeltoActivity.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelPlatform/Text.hpp"

namespace ostrel {

bool KeltoActivity::blocksApp(const Url& app, const std::optional<std::string>& identifier) const {
    // Without activity data, use cannot be ruled out, so the answer is that it blocks.
    if (!available) {
        return true;
    }
    if (identifier) {
        for (const std::string& running : bundleIdentifiers) {
            if (platform::caseInsensitiveEqual(*identifier, running)) {
                return true;
            }
        }
    }
    for (const std::string& executable : executables) {
        // An executable at /A/X.app/Contents/MacOS/X blocks /A/X.app, whatever its identifier.
        if (keltoContains(app.path(), executable)) {
            return true;
        }
    }
    return false;
}

bool KeltoActivity::blocksProject(const Url& project) const {
    if (!available) {
        return true;
    }
    for (const std::string& directory : workingDirectories) {
        if (keltoContains(project.path(), directory)) {
            return true;
        }
    }
    for (const std::string& executable : executables) {
        if (keltoContains(project.path(), executable)) {
            return true;
        }
    }
    return false;
}

} // namespace ostrel
