/*
 * Turns the kernel's stat results into the fixed-width FileStatus and hands failures back as errno
 * values. The lookups by name go through fstatAt and the lookup by descriptor calls fstat itself,
 * but both end in fromStat, so the same fields are filled however the file was reached.
 */
#include "OstrelPlatform/FileStatus.hpp"

#include <cerrno>
#include <fcntl.h>

namespace ostrel::platform {

FileStatus fromStat(const struct stat& st) {
    FileStatus out;
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.mode = static_cast<std::uint32_t>(st.st_mode);
    out.size = static_cast<std::int64_t>(st.st_size);
    out.blocks = static_cast<std::int64_t>(st.st_blocks);
    out.owner = static_cast<std::uint32_t>(st.st_uid);
    out.linkCount = static_cast<std::uint32_t>(st.st_nlink);
    out.modified = {static_cast<std::int64_t>(st.st_mtim.tv_sec),
                    static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    out.changed = {static_cast<std::int64_t>(st.st_ctim.tv_sec),
                   static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
    return out;
}

int fstatAt(int dirFd, const char* name, int flags, FileStatus& out) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, flags) != 0) {
        // errno is returned at once, before another call can overwrite it, and out keeps its
        // earlier value.
        return errno;
    }
    out = fromStat(st);
    return 0;
}

int lstatPath(const std::string& path, FileStatus& out) {
    // lstat(2) is fstatat(2) at the working folder without following the last component.
    return fstatAt(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, out);
}

int fstatFd(int fd, FileStatus& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return errno;
    }
    out = fromStat(st);
    return 0;
}

int fstatAtNoFollow(int dirFd, const char* name, FileStatus& out) {
    // A link is reported as itself, and looking at an automount point does not mount it.
    return fstatAt(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, out);
}

} // namespace ostrel::platform
