#include "OstrelPlatform/NoFollowFiles.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

// Folders on the way are only passed through: a path handle needs no read permission, just as
// walking a path needs only search permission.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Calls `step` for every component of a path; false as soon as a step fails.
template <typename Step> bool forEachComponent(std::string_view path, Step step) {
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
    std::string owned(name);
    int fd;
    do {
        fd = ::openat(folderFd, owned.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

} // namespace

UniqueFd openFolderHandleNoFollow(std::string_view path) {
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
        if (name.empty() || name == "." || name == "..") {
            errno = EINVAL;
            return false;
        }
        current = openComponent(at, name, last ? (flags | O_NOFOLLOW | O_CLOEXEC) : folderFlags);
        at = current.get();
        return current.valid();
    });
    return ok ? std::move(current) : UniqueFd();
}

std::optional<std::string> readRegularFile(int fd, std::size_t maxBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes) {
                return std::nullopt;
            }
            // Room past the expected end tells a file that grew; the bound keeps the growth small.
            std::size_t room = std::max<std::size_t>(bytes.size() * 2, 4096);
            bytes.resize(std::min(room, maxBytes + 1));
        }
        ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    if (bytes.size() > maxBytes) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace ostrel::platform
