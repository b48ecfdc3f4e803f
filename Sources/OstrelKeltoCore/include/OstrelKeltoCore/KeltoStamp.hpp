#pragma once

#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <cstdint>
#include <optional>
#include <sys/stat.h>

namespace ostrel {

/// The identity of one file-system entry as `lstat` reports it (never a link's target).
struct KeltoStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint16_t mode = 0; // file type and permission bits
    std::int64_t size = 0;
    std::uint32_t flags = 0; // always 0 on Linux, which has no file flags
    std::int64_t msec = 0;
    std::int64_t mnsec = 0;
    std::int64_t csec = 0;
    std::int64_t cnsec = 0;

    /// The `lstat` stamp of the entry a file URL names. Throws `KeltoFailure` "This item is no
    /// longer available. Analyze again." for a URL that is not a file URL, a path that cannot be
    /// handed to the system (empty, or holding a NUL byte) and any failing `lstat`.
    static KeltoStamp read(const Url& url);
    /// The same `lstat` without the failure: nothing when the entry cannot be read, with the error
    /// number in `error` when asked (EINVAL for a URL that cannot be handed to the system).
    static std::optional<KeltoStamp> lookup(const Url& url, const platform::SystemCalls& calls,
                                            int* error = nullptr);
    static KeltoStamp from(const platform::FileStatus& status);
    /// The stamp as a status to compare an open file with (`platform::sameFileObject`).
    platform::FileStatus fileStatus() const;

    std::uint16_t fileType() const { return static_cast<std::uint16_t>(mode & S_IFMT); }
    bool isDirectory() const { return fileType() == S_IFDIR; }
    bool isRegular() const { return fileType() == S_IFREG; }
    bool isLink() const { return fileType() == S_IFLNK; }
    /// The cloud-only bit of the original platform's file flags; never set by a Linux `lstat`.
    bool isDataless() const { return (flags & platform::datalessFlag) != 0; }

    /// Same device, same inode and same file type; permissions, size, flags and times ignored.
    bool sameIdentity(const KeltoStamp& other) const {
        return device == other.device && inode == other.inode && fileType() == other.fileType();
    }

    /// All nine fields equal.
    friend bool operator==(const KeltoStamp&, const KeltoStamp&) = default;
};

} // namespace ostrel
