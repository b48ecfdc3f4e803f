/*
 * Finds out whether an application with a given bundle identifier runs under this user, by mapping
 * processes to their bundles and reading the identifier from each Info.plist. The search stops at
 * the first match, and whatever cannot be listed or read counts as not running.
 */
#include "OstrelDesktop/RunningApplications.hpp"

#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/PropertyList.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <set>
#include <unistd.h>

namespace ostrel {

std::optional<std::string> bundleOfExecutable(std::string_view executable) {
    std::optional<Url> bundle = AppFacts::bundleOfExecutable(Url::file(std::string(executable)));
    if (!bundle || bundle->pathExtension() != "app") {
        return std::nullopt; // not an application, or ".app" with no name before it
    }
    return bundle->path();
}

bool isApplicationRunning(std::string_view bundleIdentifier, const platform::ProcessList& processes) {
    std::optional<std::vector<pid_t>> pids = processes.identifiers ? processes.identifiers() : std::nullopt;
    if (!pids) {
        return false;
    }
    const uid_t user = ::getuid();
    std::set<std::string> seen;
    for (pid_t pid : *pids) {
        if (processes.realUser(pid) != user) {
            continue;
        }
        std::optional<std::string> executable = processes.executable(pid);
        std::optional<std::string> bundle = executable ? bundleOfExecutable(*executable) : std::nullopt;
        // The bundle is recorded before its property list is read, so three processes of one
        // bundle cost one read, and a bundle that failed is not tried again.
        if (!bundle || !seen.insert(*bundle).second) {
            continue;
        }
        try {
            platform::FileContents contents = platform::readFileBounded(
                *platform::SystemCalls::system(), Url::file(*bundle + "/Contents/Info.plist"), 1024 * 1024);
            std::optional<platform::PropertyList> list = platform::PropertyList::parse(contents.data);
            const platform::PropertyDictionary* top = list ? list->asDictionary() : nullptr;
            const platform::PropertyList* value = top != nullptr ? top->find("CFBundleIdentifier") : nullptr;
            // Null runs through this chain: an unparsed list, a top level that is no dictionary, a
            // missing key or a value that is no string all end as no match.
            const std::string* identifier = value != nullptr ? value->asString() : nullptr;
            if (identifier != nullptr && *identifier == bundleIdentifier) {
                return true;
            }
        } catch (const std::exception&) {
            // An unreadable bundle is not the application asked for.
        }
    }
    return false;
}

} // namespace ostrel
