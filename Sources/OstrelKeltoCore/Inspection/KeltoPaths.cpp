/*
 * Answers two path questions: whether symbolic links can be ruled out, by walking the file system
 * from the root, and whether one path contains another, by comparing text alone.
 */
#include "Inspection/KeltoPaths.hpp"

#include <cerrno>
#include <string>

namespace ostrel {

bool keltoUnlinked(const Url& url, const platform::SystemCalls& calls) {
    if (!url.isFile()) {
        return false;
    }
    const std::string& path = url.path();
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
        return false;
    }
    std::string prefix;
    prefix.reserve(path.size());
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string_view part(path.data() + start, end - start);
        // Advanced before the empty-part check, since its continue would otherwise repeat the same
        // position forever.
        start = end + 1;
        if (part.empty()) {
            continue; // repeated or trailing slashes
        }
        if (part == "." || part == "..") {
            return false;
        }
        // For /a//b the prefix grows to /a and then /a/b, so a parent is checked before its child.
        prefix += '/';
        prefix += part;
        platform::FileStatus status;
        if (int code = platform::lstatAt(calls, prefix, status); code != 0) {
            // Nothing below a missing entry can be a link; any other error is a doubt.
            return code == ENOENT || code == ENOTDIR;
        }
        if (status.isLink()) {
            return false;
        }
    }
    return true;
}

bool keltoContains(std::string_view outer, std::string_view inner) {
    if (inner == outer) {
        return true;
    }
    // With "/" as outer, the general test below would want a second slash and reject /a.
    if (!outer.empty() && outer.back() == '/') {
        return inner.substr(0, outer.size()) == outer;
    }
    // The size test comes first to keep the index in range. An empty outer contains any inner that
    // starts with a slash.
    return inner.size() > outer.size() && inner.substr(0, outer.size()) == outer &&
           inner[outer.size()] == '/';
}

} // namespace ostrel
