#pragma once

#include "OstrelPlatform/FileStatus.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ostrel::platform {

/// The table of system calls through which the journal, the anchored moves, the Trash and
/// restore reach the file system. Every member returns 0 on success or the error number of the
/// failure (never -1, and errno is not part of the contract); results come back through the
/// trailing reference parameters, which are left unspecified on failure.
///
/// `system()` is the process-wide table that calls the real system. Callers keep a shared pointer
/// to the table they were given, so tests pass a table of their own (see
/// `Tests/TestSupport/FaultInjection.hpp`) or a copy of `real()` with single members replaced.
///
/// The calls are thin: no member retries EINTR or completes a short transfer (`writeAll` and the
/// file helpers do), and no member adds flags of its own (pass O_CLOEXEC and O_NOFOLLOW
/// explicitly). `dirFd` may be AT_FDCWD wherever the system allows it.
struct SystemCalls {
    /// openat(2); `mode` is used with O_CREAT. The new descriptor is stored in `fd`.
    std::function<int(int dirFd, const char* name, int flags, mode_t mode, int& fd)> openat;
    /// close(2). The descriptor is gone afterwards whatever the result (EINTR counts as closed).
    std::function<int(int fd)> close;
    std::function<int(int fd, FileStatus& out)> fstat;
    /// fstatat(2) with the caller's flags (AT_SYMLINK_NOFOLLOW, AT_NO_AUTOMOUNT, …).
    std::function<int(int dirFd, const char* name, int flags, FileStatus& out)> fstatat;
    std::function<int(int dirFd, const char* name, mode_t mode)> mkdirat;
    /// renameat(2): replaces an existing entry at the destination (the atomic replace).
    std::function<int(int fromDirFd, const char* fromName, int toDirFd, const char* toName)> renameat;
    /// renameat2(2) with the caller's flags (RENAME_NOREPLACE for the exclusive move). EINVAL means
    /// the file system does not support the flag and is a refusal, never a reason to rename plainly.
    std::function<int(int fromDirFd, const char* fromName, int toDirFd, const char* toName, unsigned flags)>
        renameat2;
    std::function<int(int dirFd, const char* name, int flags)> unlinkat;
    std::function<int(int fd)> fsync;
    /// write(2); the count written is stored in `written` (it may be short).
    std::function<int(int fd, const void* data, std::size_t size, std::size_t& written)> write;
    /// read(2); the count read is stored in `got` (0 at the end of the file).
    std::function<int(int fd, void* buffer, std::size_t size, std::size_t& got)> read;
    std::function<int(int fd, void* buffer, std::size_t size, std::int64_t offset, std::size_t& got)> pread;
    std::function<int(int fd, mode_t mode)> fchmod;
    /// readlinkat(2), the whole target however long.
    std::function<int(int dirFd, const char* name, std::string& target)> readlinkat;
    /// The names in an open folder, without "." and "..", in the order the system lists them.
    /// The descriptor stays open and usable; its offset is rewound.
    std::function<int(int dirFd, std::vector<std::string>& names)> listFolder;
    /// geteuid(2); never fails. A member so that ownership checks can be exercised as root.
    std::function<uid_t()> geteuid;

    /// A table whose members call the real system.
    static SystemCalls real();
    /// The shared process-wide instance of `real()`. Handed out by reference, so that a caller
    /// that only uses it (threads reading thousands of stamps at once) does not touch its count.
    static const std::shared_ptr<const SystemCalls>& system();
};

/// Owns one descriptor opened through a table and closes it through the same table. The table
/// must outlive the descriptor.
class Descriptor {
public:
    Descriptor() = default;
    Descriptor(const SystemCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : calls_(other.calls_), fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            calls_ = other.calls_;
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int release() { return std::exchange(fd_, -1); }
    /// Closes now and returns the result of `close` (0 when nothing was open).
    int close() {
        if (fd_ < 0) {
            return 0;
        }
        return calls_->close(std::exchange(fd_, -1));
    }
    void reset() { (void)close(); }

private:
    const SystemCalls* calls_ = nullptr;
    int fd_ = -1;
};

/// `openat` into a `Descriptor`; returns 0 or the error number.
int openAt(const SystemCalls& calls, int dirFd, const std::string& name, int flags, mode_t mode,
           Descriptor& out);

/// The entry itself at an absolute or relative path (never a link's target, no automount);
/// returns 0 or the error number.
int lstatAt(const SystemCalls& calls, const std::string& path, FileStatus& out);

/// Writes every byte, continuing after short writes and EINTR; returns 0 or the error number.
/// A write that makes no progress is reported as EIO.
int writeAll(const SystemCalls& calls, int fd, const void* data, std::size_t size);

} // namespace ostrel::platform
