#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace ostrel::platform {

struct Timespec {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const Timespec&, const Timespec&) = default;
};

/// What `lstat`, `fstat` or `fstatat` report about one entry, in the widths the engine uses.
/// Linux has no file flags and no cloud-only (dataless) files: `flags` is 0, `dataless` false.
struct FileStatus {
    std::uint64_t device = 0; // st_dev, the one conversion to 64 bits
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::int64_t blocks = 0; // 512-byte blocks
    std::uint32_t flags = 0;
    std::uint32_t owner = 0;
    std::uint32_t linkCount = 0;
    Timespec modified;
    Timespec changed;
    bool dataless = false;

    bool isDirectory() const { return S_ISDIR(mode); }
    bool isRegular() const { return S_ISREG(mode); }
    bool isLink() const { return S_ISLNK(mode); }
    std::uint32_t fileType() const { return mode & S_IFMT; }
};

/// The flag bit that marks a cloud-only entry on the original platform; never set here.
inline constexpr std::uint32_t datalessFlag = 0x40000000;

FileStatus fromStat(const struct stat& st);

/// `fstatat` of a name relative to a folder descriptor (or AT_FDCWD) with the caller's flags
/// (AT_SYMLINK_NOFOLLOW, AT_NO_AUTOMOUNT, …); returns 0 or the error number. The wrappers below
/// and the real system-call table all come down to it or to `fstatFd`.
int fstatAt(int dirFd, const char* name, int flags, FileStatus& out);
/// `lstat` of a path; returns 0 or the error number.
int lstatPath(const std::string& path, FileStatus& out);
/// `fstat` of a descriptor; returns 0 or the error number.
int fstatFd(int fd, FileStatus& out);
/// `fstatat` of a name relative to a folder descriptor, never following a link and never
/// triggering an automount; returns 0 or the error number.
int fstatAtNoFollow(int dirFd, const char* name, FileStatus& out);

} // namespace ostrel::platform
