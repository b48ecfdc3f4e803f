#pragma once

#include "OstrelPlatform/UniqueFd.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel::platform {

/// Opens a folder read-only without following a link at its last component (O_RDONLY,
/// O_NOFOLLOW, O_DIRECTORY, O_CLOEXEC). Returns 0 and sets `out`, or the error number.
int openFolderNoFollow(const std::string& path, UniqueFd& out);

/// The same, for a name relative to an open folder descriptor.
int openFolderAtNoFollow(int dirFd, const char* name, UniqueFd& out);

/// Reads the names of an open folder in the order the file system lists them, a large batch per
/// system call. One reader serves many folders in turn; it never owns the descriptor.
class FolderReader {
public:
    explicit FolderReader(std::size_t bufferSize = 64 * 1024);

    /// Starts reading the folder open on `fd`, from the descriptor's current position (the start
    /// for a freshly opened folder).
    void start(int fd);

    /// The next name ("." and ".." included) as a NUL-terminated view into the reader's buffer,
    /// valid until the next call; false at the end of the listing or when reading failed, which
    /// `error()` tells apart.
    bool next(std::string_view& name);

    /// 0 after the end of the listing, otherwise the error number of the read that failed.
    int error() const { return error_; }

private:
    std::unique_ptr<std::uint64_t[]> buffer_; // 8-byte aligned for the entry records
    std::size_t capacity_;
    std::size_t filled_ = 0;
    std::size_t offset_ = 0;
    int fd_ = -1;
    int error_ = 0;
    bool ended_ = true;
};

} // namespace ostrel::platform
