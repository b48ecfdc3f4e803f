/*
 * Walks a path with one openat per component, each relative to the folder opened just before, so
 * the kernel never resolves a multi-component path that could pass through a link. Both public
 * functions split the path with the same helper and hand it a callback that opens the next
 * component; the callback returns false to stop the walk, and the caller then returns an invalid
 * descriptor. They differ in their start and in how strict they are about empty and dot
 * components.
 */
#include "NoFollowFiles.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>

namespace ostrel::platform {

namespace {

// Folders on the way are only passed through: a path handle needs no read permission, just as
// walking a path needs only search permission.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Calls `step` for every component of a path; false as soon as a step fails.
template <typename Step> bool forEachComponent(std::string_view path, Step step) {
    // The bound is inclusive, so a trailing slash yields a last empty component: "a/b/" gives "a",
    // "b" and "", and only "" is reported as last. An empty path gives one empty component.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (!step(path.substr(start, end - start), end == path.size())) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

UniqueFd openComponent(int folderFd, std::string_view name, int flags) {
    // A view into the path has no terminating zero after the component, which openat needs.
    std::string owned(name);
    int fd;
    do {
        fd = ::openat(folderFd, owned.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

} // namespace

UniqueFd openFolderHandleNoFollow(std::string_view path) {
    // A zero byte would end the C string early, and a shorter name than the one asked for would be
    // opened.
    if (path.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return {};
    }
    UniqueFd current;
    if (path.starts_with('/')) {
        current = openComponent(AT_FDCWD, "/", folderFlags);
    } else {
        current = openComponent(AT_FDCWD, ".", folderFlags);
    }
    if (!current) {
        return {};
    }
    bool ok = forEachComponent(path, [&](std::string_view name, bool) {
        if (name.empty() || name == ".") {
            return true;
        }
        if (name == "..") {
            errno = EINVAL;
            return false;
        }
        // The old handle is replaced only after openat has returned, so it is still open while it
        // serves as the base.
        current = openComponent(current.get(), name, folderFlags);
        return current.valid();
    });
    return ok ? std::move(current) : UniqueFd();
}

UniqueFd openBeneathNoFollow(int folderFd, std::string_view relative, int flags) {
    if (relative.empty() || relative.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return {};
    }
    UniqueFd current;
    int at = folderFd;
    bool ok = forEachComponent(relative, [&](std::string_view name, bool last) {
        // This also refuses "a//b", "/a" and "a/", since each of them contains an empty component.
        if (name.empty() || name == "." || name == "..") {
            errno = EINVAL;
            return false;
        }
        current = openComponent(at, name, last ? (flags | O_NOFOLLOW | O_CLOEXEC) : folderFlags);
        // Borrowed from current, which keeps the descriptor open for the next step; folderFd
        // itself stays with the caller.
        at = current.get();
        return current.valid();
    });
    return ok ? std::move(current) : UniqueFd();
}

} // namespace ostrel::platform
