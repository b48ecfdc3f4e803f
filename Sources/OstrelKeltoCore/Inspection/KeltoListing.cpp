/*
 * Lists a folder through an open descriptor, so the names come from the folder that was opened.
 */
#include "Inspection/KeltoListing.hpp"

#include "OstrelPlatform/Folders.hpp"

#include <string>

namespace ostrel {

bool keltoListFolder(const platform::SystemCalls& calls, const Url& folder, std::vector<Url>& entries) {
    // Cleared before the first check, so a false return leaves no entries from an earlier call.
    entries.clear();
    if (!folder.isFile()) {
        return false;
    }
    platform::Descriptor fd;
    if (platform::openFolder(calls, folder, fd) != 0) {
        return false;
    }
    std::vector<std::string> names;
    if (calls.listFolder(fd.get(), names) != 0) {
        return false;
    }
    entries.reserve(names.size());
    for (const std::string& name : names) {
        entries.push_back(folder.appending(name));
    }
    return true;
}

} // namespace ostrel
