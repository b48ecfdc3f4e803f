/*
 * Two path tests: one walks the file system to prove that no component is a symbolic link, the
 * other decides containment from the text alone.
 */
#include "OstrelKeltoCore/KeltoPaths.hpp"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace ostrel {

// Checks each growing prefix: for "/a/b/c" it looks at "/a", "/a/b" and "/a/b/c".
bool keltoUnlinked(const Url& url) {
    if (!url.isFile()) {
        return false;
    }
    const std::string& path = url.path();
    // A NUL inside the path would end the C string early, and lstat would test a shorter path.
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
        start = end + 1;
        if (part.empty()) {
            continue; // repeated or trailing slashes
        }
        if (part == "." || part == "..") {
            return false;
        }
        prefix += '/';
        prefix += part;
        struct stat st {};
        if (::lstat(prefix.c_str(), &st) != 0) {
            // Below a missing component nothing can exist, so nothing there is a link. Any other
            // error, such as EACCES, proves nothing and refuses.
            int code = errno;
            return code == ENOENT || code == ENOTDIR;
        }
        if (S_ISLNK(st.st_mode)) {
            return false;
        }
    }
    return true;
}

// Compares whole components: "/a/b" contains "/a/b/c" but not "/a/bc".
bool keltoContains(std::string_view outer, std::string_view inner) {
    if (inner == outer) {
        return true;
    }
    // An outer path such as "/" already ends in the separator, so the prefix alone decides.
    if (!outer.empty() && outer.back() == '/') {
        return inner.substr(0, outer.size()) == outer;
    }
    return inner.size() > outer.size() && inner.substr(0, outer.size()) == outer &&
           inner[outer.size()] == '/';
}

} // namespace ostrel
